/**
 * The island page's state and its roads: the opening context, the question and its streamed
 * chat turn, the re-run, the hand-off to the cursor companion and closing. The page's components
 * only draw what this hook holds and call its actions.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { emit, listen, once } from "../../lib/core/bridge";
import {
  closeAgentIsland,
  closeCursorCompanion,
  getAgentInitData,
  openCursorCompanion,
  recaptureContext,
  setAgentUserId,
} from "../../lib/core/commands";
import { storageGet, storageRemove, storageSet } from "../../lib/core/safe-storage";
import { islandContextText } from "../../lib/island/context-text";
import { pollOpeningContext, type IslandContext } from "../../lib/island/opening-context";
import {
  createIslandConversation,
  postIslandQuestion,
  streamIslandChat,
  type IslandChatMessage,
} from "../../lib/island/service";
import { liftSessionTokenForIsland } from "../../lib/session/native-token";
import { SEED_GOAL, STOP_NOTICE } from "../../lib/keys/storage-keys";

export interface IslandMessage extends IslandChatMessage {
  /** An "Error: …" notice shown as the assistant's message; never sent back as history. */
  notice?: boolean;
}

export interface SummonProposal {
  goal: string;
  reason: string;
}

const SLOW_CAPTURE_MS = 4_000;
const PRE_OPEN_COMPANION_MS = 300;
const DEPLOY_AFTER_READY_MS = 700;
const HANDOFF_ANIMATION_MS = 360;
const HANDOFF_LIMIT_MS = 25_000;
const STOP_NOTICE_MS = 7_000;
const FALLBACK_ERROR = "Something went wrong. Please try again.";

const EMPTY_CONTEXT: IslandContext = {
  userId: "",
  selectedText: "",
  screenshot: null,
  screenshotStatus: null,
  conversationId: null,
  sourceUrl: null,
  pageText: null,
};

function errorText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text || FALLBACK_ERROR;
}

export function useIsland() {
  const [context, setContextState] = useState<IslandContext>(EMPTY_CONTEXT);
  const [contextLoaded, setContextLoaded] = useState(false);
  const [messages, setMessagesState] = useState<IslandMessage[]>([]);
  const [input, setInput] = useState("");
  const [streaming, setStreamingState] = useState(false);
  const [received, setReceived] = useState("");
  const [proposal, setProposal] = useState<SummonProposal | null>(null);
  const [summoning, setSummoning] = useState(false);
  const [companionReady, setCompanionReady] = useState(false);
  const [deploying, setDeploying] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  const [captureOn, setCaptureOnState] = useState(true);
  const [launchCursorNext, setLaunchCursorNext] = useState(false);
  const [slowCapture, setSlowCapture] = useState(false);
  const [stopNotice, setStopNotice] = useState<string | null>(null);

  // The roads below run across awaits; they read the latest state through these.
  const contextRef = useRef(context);
  const messagesRef = useRef(messages);
  const streamingRef = useRef(false);
  const captureOnRef = useRef(true);
  const summoningRef = useRef(false);
  const turnRef = useRef(0);
  const abortRef = useRef<AbortController | null>(null);

  const setContext = useCallback((next: (c: IslandContext) => IslandContext) => {
    contextRef.current = next(contextRef.current);
    setContextState(contextRef.current);
  }, []);
  const setMessages = useCallback((next: IslandMessage[]) => {
    messagesRef.current = next;
    setMessagesState(next);
  }, []);
  const setStreaming = useCallback((value: boolean) => {
    streamingRef.current = value;
    setStreamingState(value);
  }, []);
  const setCaptureOn = useCallback((value: boolean) => {
    captureOnRef.current = value;
    setCaptureOnState(value);
  }, []);

  // Opening context, then the shell's announcements of a completed or newer one.
  useEffect(() => {
    let live = true;
    void pollOpeningContext(() => getAgentInitData()).then((found) => {
      if (!live) return;
      if (found) setContext(() => found);
      setContextLoaded(true);
    });
    const unlisten = listen("agent-island-context", () => {
      getAgentInitData()
        .then((data) => {
          if (!live || !data) return;
          // The user id and the conversation stay those of the opening.
          setContext((c) => ({
            ...c,
            selectedText: data.selected_text ?? "",
            screenshot: data.screenshot_base64 || null,
            screenshotStatus: data.screenshot_status ?? null,
            sourceUrl: data.source_url || null,
            pageText: data.page_text || null,
          }));
        })
        .catch((error) => console.warn("[AgentIsland] Context update failed:", error));
    }).catch(() => () => {});
    return () => {
      live = false;
      void unlisten.then((stop) => stop());
    };
  }, [setContext]);

  // A screenshot that stays pending no longer holds the question back after 4 s.
  useEffect(() => {
    if (context.screenshotStatus !== "pending") {
      setSlowCapture(false);
      return;
    }
    const timer = setTimeout(() => setSlowCapture(true), SLOW_CAPTURE_MS);
    return () => clearTimeout(timer);
  }, [context.screenshotStatus]);

  // The companion's last stop notice, taken once.
  useEffect(() => {
    const notice = storageGet(STOP_NOTICE);
    if (notice === null) return;
    storageRemove(STOP_NOTICE);
    setStopNotice(notice);
    const timer = setTimeout(() => setStopNotice(null), STOP_NOTICE_MS);
    return () => clearTimeout(timer);
  }, []);

  const capturing = captureOn && context.screenshotStatus === "pending" && !slowCapture;

  const cancelTurn = useCallback(() => {
    turnRef.current += 1;
    abortRef.current?.abort();
    abortRef.current = null;
    if (streamingRef.current) {
      setStreaming(false);
      setReceived("");
    }
  }, [setStreaming]);

  /** One chat turn with `history`; late events of a cancelled turn are dropped. */
  const runTurn = useCallback(
    async (history: IslandMessage[], recapture: boolean) => {
      const turn = ++turnRef.current;
      const controller = new AbortController();
      abortRef.current = controller;
      const current = () => turn === turnRef.current;
      let text = "";
      let finished = false;
      const finishWith = (message: IslandMessage | null) => {
        if (finished || !current()) return;
        finished = true;
        if (message) setMessages([...messagesRef.current, message]);
        setReceived("");
        setStreaming(false);
        abortRef.current = null;
      };
      try {
        if (recapture && captureOnRef.current) {
          try {
            const shot = await recaptureContext(true);
            if (!current()) return;
            setContext((c) => ({
              ...c,
              screenshot: shot.screenshot_base64 ?? c.screenshot,
              screenshotStatus: shot.screenshot_base64 ? shot.screenshot_status : c.screenshotStatus,
              selectedText: shot.selected_text ? shot.selected_text : c.selectedText,
              sourceUrl: shot.source_url ? shot.source_url : c.sourceUrl,
            }));
          } catch (error) {
            console.warn("[AgentIsland] Recapture failed, using previous context:", error);
          }
        }
        const ctx = contextRef.current;
        const sendsScreenshot = captureOnRef.current && !!ctx.screenshot;
        await streamIslandChat(
          {
            messages: history.filter((m) => !m.notice).map(({ role, content }) => ({ role, content })),
            conversationId: ctx.conversationId,
            context: islandContextText(ctx.selectedText, sendsScreenshot),
            screenshot: sendsScreenshot ? ctx.screenshot : null,
          },
          controller.signal,
          (event) => {
            if (finished || !current()) return;
            switch (event.kind) {
              case "text":
                text += event.content;
                setReceived(text);
                break;
              case "summon":
                setProposal({ goal: event.goal, reason: event.reason });
                setCompanionReady(false);
                setDeploying(false);
                // Opened now so that the companion is ready when the user accepts.
                setTimeout(() => void openCursorCompanion().catch(() => {}), PRE_OPEN_COMPANION_MS);
                break;
              case "done":
                finishWith(text ? { role: "assistant", content: text } : null);
                break;
              case "error":
                throw new Error(event.message);
            }
          },
        );
        finishWith(text ? { role: "assistant", content: text } : null);
      } catch (error) {
        if (controller.signal.aborted || !current()) return;
        finishWith({ role: "assistant", content: `Error: ${errorText(error)}`, notice: true });
      } finally {
        // Lets go of a body that is still open after `done` or an error event.
        controller.abort();
      }
    },
    [setContext, setMessages, setStreaming],
  );

  const finishHandoffRef = useRef<(() => void) | null>(null);

  const startHandoff = useCallback(
    async (goal: string) => {
      if (summoningRef.current) return;
      summoningRef.current = true;
      setSummoning(true);
      cancelTurn();
      const timers: ReturnType<typeof setTimeout>[] = [];
      let done = false;
      let unlisten: (() => void) | undefined;
      const finish = () => {
        if (done) return;
        done = true;
        unlisten?.();
        timers.forEach(clearTimeout);
        finishHandoffRef.current = null;
        summoningRef.current = false;
        setSummoning(false);
        setCompanionReady(false);
        setDeploying(false);
        setLaunchCursorNext(false);
        setProposal(null);
        setCollapsed(true);
      };
      finishHandoffRef.current = finish;
      timers.push(setTimeout(finish, HANDOFF_LIMIT_MS));
      try {
        unlisten = await once("companion-ready", () => {
          if (done) return;
          setCompanionReady(true);
          timers.push(
            setTimeout(() => {
              setDeploying(true);
              void emit("companion-deploy").catch((error) =>
                console.warn("[AgentIsland] Summon cursor failed:", error),
              );
              timers.push(setTimeout(finish, HANDOFF_ANIMATION_MS));
            }, DEPLOY_AFTER_READY_MS),
          );
        });
        if (done) {
          unlisten();
          return;
        }
        await liftSessionTokenForIsland();
        const userId = contextRef.current.userId;
        if (userId) await setAgentUserId(userId);
        storageSet(SEED_GOAL, goal);
        await openCursorCompanion();
        await emit("companion-new-goal", goal);
      } catch (error) {
        console.warn("[AgentIsland] Summon cursor failed:", error);
        finish();
      }
    },
    [cancelTurn],
  );

  useEffect(() => () => finishHandoffRef.current?.(), []);

  const send = useCallback(async () => {
    const text = input.trim();
    if (!text || streamingRef.current || !contextRef.current.userId || capturing) return;
    setInput("");
    if (launchCursorNext) {
      setLaunchCursorNext(false);
      setMessages([...messagesRef.current, { role: "user", content: text }]);
      const launched = { goal: text, reason: "Launched from the chat bar" };
      setProposal(launched);
      void startHandoff(launched.goal);
      return;
    }
    setStreaming(true);
    setProposal(null);
    setCompanionReady(false);
    setDeploying(false);
    setCollapsed(false);
    const firstOfPage = messagesRef.current.length === 0;
    const history: IslandMessage[] = [...messagesRef.current, { role: "user", content: text }];
    setMessages(history);
    await liftSessionTokenForIsland();
    let conversationId = contextRef.current.conversationId;
    try {
      if (!conversationId) {
        const created = await createIslandConversation(text);
        conversationId = created;
        setContext((c) => ({ ...c, conversationId: created }));
      }
    } catch (error) {
      setMessages([...messagesRef.current, { role: "assistant", content: `Error: ${errorText(error)}`, notice: true }]);
      setStreaming(false);
      return;
    }
    try {
      await postIslandQuestion(conversationId, text);
    } catch (error) {
      console.warn("[AgentIsland] Could not store the question:", error);
    }
    await runTurn(history, !firstOfPage);
  }, [input, capturing, launchCursorNext, runTurn, setContext, setMessages, setStreaming, startHandoff]);

  const rerun = useCallback(async () => {
    if (streamingRef.current || capturing) return;
    const { userId, conversationId } = contextRef.current;
    const list = messagesRef.current;
    const last = list.map((m) => m.role).lastIndexOf("user");
    if (!userId || !conversationId || last < 0) return;
    const history = list.slice(0, last + 1);
    setMessages(history);
    setStreaming(true);
    setProposal(null);
    setCollapsed(false);
    await liftSessionTokenForIsland();
    await runTurn(history, true);
  }, [capturing, runTurn, setMessages, setStreaming]);

  const summon = useCallback(() => {
    if (proposal) void startHandoff(proposal.goal);
  }, [proposal, startHandoff]);

  const close = useCallback(async () => {
    cancelTurn();
    await closeCursorCompanion().catch(() => {});
    await closeAgentIsland().catch((error) => console.warn("[AgentIsland] Close failed:", error));
  }, [cancelTurn]);

  /** A coach checklist takes the input's goal: the input, the collapse and the proposal clear. */
  const clearForChecklist = useCallback(() => {
    setInput("");
    setCollapsed(false);
    setProposal(null);
  }, []);

  /** Keeps a conversation made elsewhere on the page (a text bookmark) as the island's own. */
  const adoptConversation = useCallback(
    (conversationId: string) => setContext((c) => ({ ...c, conversationId })),
    [setContext],
  );

  return {
    adoptConversation,
    clearForChecklist,
    context,
    contextLoaded,
    messages,
    input,
    setInput,
    streaming,
    received,
    proposal,
    summoning,
    companionReady,
    deploying,
    collapsed,
    captureOn,
    setCaptureOn,
    launchCursorNext,
    setLaunchCursorNext,
    capturing,
    stopNotice,
    send,
    rerun,
    summon,
    close,
  };
}

export type IslandState = ReturnType<typeof useIsland>;
