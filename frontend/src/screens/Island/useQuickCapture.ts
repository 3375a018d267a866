/** The bookmark composer's state and its save, with the 1.5 s flash that also guards a double save. */
import { useCallback, useEffect, useRef, useState } from "react";
import { emit } from "../../lib/core/bridge";
import { saveQuickCapture } from "../../lib/island/quick-capture";
import { liftSessionTokenForIsland } from "../../lib/session/native-token";
import type { IslandState } from "./useIsland";

const SAVED_FLASH_MS = 1_500;

export function useQuickCapture(island: IslandState) {
  const [open, setOpen] = useState(false);
  const [caption, setCaptionState] = useState(island.context.selectedText);
  const [captureUrl, setCaptureUrl] = useState(true);
  const [saved, setSaved] = useState(false);
  const edited = useRef(false);
  const flashing = useRef(false);
  const latest = useRef(island);
  latest.current = island;

  // The caption follows the selected text until the user types in it.
  useEffect(() => {
    if (!edited.current) setCaptionState(island.context.selectedText);
  }, [island.context.selectedText]);

  const setCaption = useCallback((value: string) => {
    edited.current = true;
    setCaptionState(value);
  }, []);

  const save = useCallback(async () => {
    const { context, adoptConversation } = latest.current;
    if (!context.userId || flashing.current) return;
    flashing.current = true;
    setSaved(true);
    setOpen(false);
    setTimeout(() => {
      flashing.current = false;
      setSaved(false);
    }, SAVED_FLASH_MS);
    try {
      await liftSessionTokenForIsland();
      const result = await saveQuickCapture({
        caption,
        captureUrl,
        sourceUrl: context.sourceUrl,
        screenshot: context.screenshot,
        pageText: context.pageText,
        conversationId: context.conversationId,
      });
      if (!result) return;
      if (result.conversationId && result.conversationId !== context.conversationId) {
        adoptConversation(result.conversationId);
      }
      await emit("agent-capture-saved", { captureId: result.captureId, conversationId: result.conversationId });
    } catch (error) {
      console.warn("[AgentIsland] Quick capture failed:", error);
    }
  }, [caption, captureUrl]);

  return { open, setOpen, caption, setCaption, captureUrl, setCaptureUrl, saved, save };
}

export type QuickCaptureState = ReturnType<typeof useQuickCapture>;
