/**
 * React bindings of the conversation engine and its stores. The logic lives in the engine; these
 * only keep one engine per mounted view, hand it the shown conversation and re-render on change.
 *
 * @example
 *   const chat = useConversationEngine(conversationId, { onConversationStarted: (id) => navigate(`/chat/${id}`) });
 *   chat.sendMessage("What is a monad?");
 */
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { ConversationEngine, type EngineOptions, type EngineSnapshot } from "./engine";
import { watchHalfVisible } from "./page-signals";

export type ConversationEngineView = EngineSnapshot &
  Pick<
    ConversationEngine,
    | "selectConversation"
    | "startNewChat"
    | "sendMessage"
    | "continueResponse"
    | "deleteConversation"
    | "stopResponse"
    | "editMessage"
    | "retryMessage"
    | "loadOlderMessages"
    | "markBackgroundSeen"
  >;

export function useConversationEngine(
  activeConversationId: string | null,
  options: EngineOptions = {},
): ConversationEngineView {
  const [engine] = useState(() => new ConversationEngine(options));
  // The latest callbacks win without making a new engine.
  engine.setOptions(options);
  useEffect(() => {
    engine.attach();
    return () => engine.detach();
  }, [engine]);
  useEffect(() => {
    engine.setActiveConversation(activeConversationId);
  }, [engine, activeConversationId]);
  const snapshot = useSyncExternalStore(engine.subscribe, engine.getSnapshot, engine.getSnapshot);
  return useMemo(
    () => ({
      ...snapshot,
      selectConversation: engine.selectConversation,
      startNewChat: engine.startNewChat,
      sendMessage: engine.sendMessage,
      continueResponse: engine.continueResponse,
      deleteConversation: engine.deleteConversation,
      stopResponse: engine.stopResponse,
      editMessage: engine.editMessage,
      retryMessage: engine.retryMessage,
      loadOlderMessages: engine.loadOlderMessages,
      markBackgroundSeen: engine.markBackgroundSeen,
    }),
    [snapshot, engine],
  );
}

/**
 * A ref for a background update's message element: once at least half of it is on screen, the
 * engine hears that it was seen (the engine itself checks that the page is in front).
 */
export function useSeenWhenHalfVisible(
  messageId: string,
  onSeen: (messageId: string) => void,
): (element: Element | null) => void {
  const stop = useRef<(() => void) | null>(null);
  const latest = useRef(onSeen);
  latest.current = onSeen;
  useEffect(() => () => stop.current?.(), []);
  return useCallback(
    (element: Element | null) => {
      stop.current?.();
      stop.current = element ? watchHalfVisible(element, () => latest.current(messageId)) : null;
    },
    [messageId],
  );
}
