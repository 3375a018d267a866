import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import type { ConversationSeed } from "../../Chat/components/PellochConversation";
import { findPathConversation } from "../../../lib/paths/client";
import { useSession } from "../../../lib/session";
import { Button } from "../../../ui/Button";
import { Spinner } from "../../../ui/Spinner";
import type { Surface } from "../../../lib/conversations/turn-request";
import type { TurnEvent } from "../../../lib/conversations";

const PellochConversation = lazy(() =>
  import("../../Chat/components/PellochConversation").then((m) => ({ default: m.PellochConversation })),
);

/** The path's own assistant conversation, looked up when it is shown, embedded without its header. */
export function PathChat({
  pathId,
  pursuitId,
  surface,
  pendingAsk,
  onAskSent,
  focusTick,
  passage,
  onPassageCleared,
  onAction,
}: {
  pathId: string;
  pursuitId?: string | null;
  surface: Surface;
  pendingAsk: string | null;
  onAskSent: () => void;
  focusTick: number | null;
  passage?: string | null;
  onPassageCleared?: () => void;
  onAction?: (event: TurnEvent) => void;
}) {
  const userId = useSession().user?.id ?? null;
  const [conversationId, setConversationId] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    setFailed(false);
    setConversationId(null);
    findPathConversation(pathId).then(
      (id) => {
        if (!live) return;
        if (id) setConversationId(id);
        else setFailed(true);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [pathId, attempt]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  if (failed) {
    return (
      <div role="alert" className="flex flex-col items-center gap-2 p-6 text-center">
        <p className="type-body-md">Your conversation couldn't load.</p>
        <Button variant="secondary" size="sm" onClick={retry}>
          Try again
        </Button>
      </div>
    );
  }
  if (!conversationId) {
    return (
      <div className="flex items-center justify-center gap-2 p-6">
        <Spinner label="Loading your conversation" />
        <span className="type-body-sm">Loading your conversation</span>
      </div>
    );
  }
  const seed: ConversationSeed | null = pendingAsk ? { conversationId, text: pendingAsk, surface } : null;
  return (
    <Suspense fallback={<Spinner label="Loading your conversation" />}>
      <PellochConversation
        userId={userId}
        conversationId={conversationId}
        pursuitId={pursuitId}
        surface={surface}
        seed={seed}
        onSeedConsumed={onAskSent}
        allowFiles={false}
        hideHeader
        pillComposer
        focusTick={focusTick}
        passage={passage}
        onPassageCleared={onPassageCleared}
        onAction={onAction}
      />
    </Suspense>
  );
}
