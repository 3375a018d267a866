/**
 * The bookmark composer's state and its save. The button tells how the save went: "✓ Saved" for
 * 1.5 s once the capture is stored, "Not saved" for as long when it failed; a save running or
 * flashing guards against a double save.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { emit } from "../../lib/core/bridge";
import { saveQuickCapture } from "../../lib/island/quick-capture";
import { liftSessionTokenForIsland } from "../../lib/session/native-token";
import type { IslandState } from "./useIsland";

const SAVED_FLASH_MS = 1_500;

export type CaptureOutcome = "idle" | "saving" | "saved" | "failed";

/** Whether the composer can be drawn: capture on and a screenshot there or on its way. */
export function composerDrawable(island: Pick<IslandState, "captureOn" | "context">): boolean {
  const { screenshot, screenshotStatus } = island.context;
  return island.captureOn && (!!screenshot || screenshotStatus === "pending");
}

export function useQuickCapture(island: IslandState) {
  const [open, setOpen] = useState(false);
  const [caption, setCaptionState] = useState(island.context.selectedText);
  const [captureUrl, setCaptureUrl] = useState(true);
  const [outcome, setOutcome] = useState<CaptureOutcome>("idle");
  const edited = useRef(false);
  const busy = useRef(false);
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
    if (!context.userId || busy.current) return;
    busy.current = true;
    setOutcome("saving");
    setOpen(false);
    const settle = (shown: CaptureOutcome) => {
      if (shown === "idle") {
        busy.current = false;
        setOutcome("idle");
        return;
      }
      setOutcome(shown);
      setTimeout(() => {
        busy.current = false;
        setOutcome("idle");
      }, SAVED_FLASH_MS);
    };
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
      // Nothing to save (no screenshot, caption or URL): nothing was stored, nothing to tell.
      if (!result) {
        settle("idle");
        return;
      }
      if (result.conversationId && result.conversationId !== context.conversationId) {
        adoptConversation(result.conversationId);
      }
      settle("saved");
      await emit("agent-capture-saved", { captureId: result.captureId, conversationId: result.conversationId });
    } catch (error) {
      console.warn("[AgentIsland] Quick capture failed:", error);
      settle("failed");
    }
  }, [caption, captureUrl]);

  return { open, setOpen, caption, setCaption, captureUrl, setCaptureUrl, outcome, save };
}

export type QuickCaptureState = ReturnType<typeof useQuickCapture>;
