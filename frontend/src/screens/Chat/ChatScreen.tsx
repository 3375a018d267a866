import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router-dom";
import { conversationStore } from "../../lib/conversations";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useSession } from "../../lib/session";
import type { Attachment } from "../../lib/conversations";
import { PellochConversation, type ConversationSeed } from "./components/PellochConversation";
import { PlanDock, PlanToggle } from "./plan/PlanDock";
import { EmailReview } from "../PersonalMail/EmailReview";
import { MailConversationIntro } from "../PersonalMail/MailConversationIntro";
import { DEFAULT_SUGGESTIONS, MAIL_SUGGESTIONS } from "./suggestions";
import { isRecord } from "../../lib/shared/json-record";
import { TABLET_BELOW_PX } from "../../lib/layout/geometry";
import { useMediaQuery } from "../../lib/shared/media-query";
import { effectiveWalkthrough, recordWalkthrough, useGroupTourStore } from "../../lib/stores/group-tour";

interface HandedOver {
  prompt?: unknown;
  surface?: unknown;
  attachments?: unknown;
}

/** The uploaded files another page handed over with its prompt (records with a file id). */
function handedAttachments(value: unknown): Attachment[] {
  if (!Array.isArray(value)) return [];
  return value.filter((a): a is Attachment => isRecord(a) && typeof a.file_id === "string" && !!a.file_id);
}

/** Whether "/chat" keeps its address instead of opening the general conversation. */
export function staysOnBareChat(search: URLSearchParams, state: unknown): boolean {
  const prompt = (state as { prompt?: unknown } | null)?.prompt;
  return (
    search.get("new") === "1" ||
    search.has("draft") ||
    search.has("thread") ||
    search.get("filter") === "people" ||
    typeof prompt === "string"
  );
}

/** The chat screen at "/chat" and "/chat/<id>": the assistant's conversation with the signed-in user. */
export function ChatScreen() {
  // The shell's route names the id "id"; "/chat/dm/<id>" is a direct message.
  const { conversationId, id: routeId, dmId } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const session = useSession();
  const id = dmId ? null : (conversationId ?? routeId ?? null);
  const handed = (location.state ?? null) as HandedOver | null;
  const prompt = handed?.prompt;
  const [seed, setSeed] = useState<ConversationSeed | null>(null);
  const [createdPaths, setCreatedPaths] = useState<string[]>([]);
  const [prefill, setPrefill] = useState<{ text: string; tick: number } | null>(null);
  const handledPrompt = useRef<string | null>(null);
  // The transcript scrolls inside its own pane, so the composer stays at the window's foot and
  // the view can pin itself to the newest message.
  useScreenChrome({ contentSize: "FULL", fullBleedScroll: "PANE" });
  const mailMode = new URLSearchParams(location.search).get("mail") === "1";

  // A prompt handed over by another page starts a conversation of its own (else the general
  // one) and is sent there once; the navigation state is cleared either way.
  useEffect(() => {
    if (id || dmId || typeof prompt !== "string" || handledPrompt.current === location.key) return;
    handledPrompt.current = location.key;
    void (async () => {
      const made = await conversationStore.create(prompt);
      const target = made?.id ?? (await conversationStore.ensureGeneral());
      if (!target) {
        void navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
        return;
      }
      setSeed({
        conversationId: target,
        text: prompt,
        attachments: handedAttachments(handed?.attachments),
        surface: isRecord(handed?.surface) ? handed.surface : undefined,
      });
      void navigate(`/chat/${encodeURIComponent(target)}`, { replace: true, state: null });
    })();
  }, [id, dmId, prompt, handed, location, navigate]);

  useEffect(() => {
    if (id || dmId) return;
    if (staysOnBareChat(new URLSearchParams(location.search), location.state)) return;
    let live = true;
    void conversationStore.ensureGeneral().then((general) => {
      if (live && general)
        void navigate(`/chat/${encodeURIComponent(general)}${location.search}${location.hash}`, { replace: true });
    });
    return () => {
      live = false;
    };
  }, [id, dmId, location, navigate]);

  // On a desktop, once the group part of the tour is behind and the space part pending, the
  // tour's anchor stands where the suggestions would, and the first send there ends that part.
  const tourLocal = useGroupTourStore((st) => st.local);
  const desktop = useMediaQuery(`(min-width: ${TABLET_BELOW_PX}px)`);
  const viewer = session.user?.id ?? null;
  const walk = viewer ? effectiveWalkthrough(viewer, session.profile?.walkthrough, tourLocal) : null;
  const homeAnchor = desktop && !mailMode && !!walk && walk.group !== "pending" && walk.space === "pending";

  return (
    <div data-component="ChatScreen" data-screen="Chat" className="flex h-full min-h-0">
      <div className="flex h-full min-h-0 min-w-0 flex-1 flex-col">
        <PellochConversation
          userId={session.user?.id ?? null}
          conversationId={id}
          seed={seed}
          onSeedConsumed={() => setSeed(null)}
          suggestions={mailMode ? MAIL_SUGGESTIONS : DEFAULT_SUGGESTIONS}
          emptyIntro={mailMode ? <MailConversationIntro /> : undefined}
          homeAnchor={
            homeAnchor ? (
              <div data-walkthrough-anchor="chat-home" aria-hidden className="h-24 w-full max-w-md" />
            ) : undefined
          }
          onHomeAnchorUsed={() => viewer && recordWalkthrough(viewer, "space", "done")}
          onConversationStarted={(started) => void navigate(`/chat/${encodeURIComponent(started)}`, { replace: true })}
          onCreatedPathsChange={setCreatedPaths}
          headerActions={<PlanToggle conversationId={id} paths={createdPaths} />}
          composerPrefill={prefill}
        />
      </div>
      <PlanDock
        conversationId={id}
        paths={createdPaths}
        onRefine={(text) => setPrefill((p) => ({ text, tick: (p?.tick ?? 0) + 1 }))}
      />
      <EmailReview />
    </div>
  );
}

export default ChatScreen;
