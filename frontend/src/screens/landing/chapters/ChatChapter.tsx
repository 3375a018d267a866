import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { apiPath } from "../../../lib/core/api-path";
import { asksForCall, introChat } from "../../../lib/onboarding";
import { browserDictationDeps, Dictation, DICTATION_TEXTS, type DictationState } from "../../Chat/composer/dictation";
import { ChatBubble } from "./ChatBubble";

const NO_VOICE = "Voice isn't available in this browser - type your answer instead.";

/** Dictation into the chat's composer, transcribed by the onboarding session. */
function useChapterDictation(sessionId: string, setText: (text: string) => void) {
  const [state, setState] = useState<DictationState>({
    supported: false,
    listening: false,
    transcribing: false,
    error: null,
  });
  const dictation = useRef<Dictation | null>(null);
  const setTextRef = useRef(setText);
  setTextRef.current = setText;
  useEffect(() => {
    const made = new Dictation(
      browserDictationDeps(apiPath`/api/onboarding/sessions/${sessionId}/transcribe`),
      (text) => setTextRef.current(text),
      setState,
    );
    dictation.current = made;
    setState(made.state);
    return () => made.cancel();
  }, [sessionId]);
  return { state, dictation };
}

export const greetingFor = (firstName: string) =>
  `Hey ${firstName || "there"}, I'm Pelloch from Orrivale!\n\nLet me get your profile set up. I'd love to hear a bit about you - what you do, what you're into.\n\nWe could also have a quick chat over a call if you'd rather. Just say the word.`;

interface Line {
  role: "user" | "pelloch";
  text: string;
}

/** The intro by text: the assistant's greeting, then turns streamed from the session's intro chat. */
export function ChatChapter({
  sessionId,
  firstName,
  onCall,
  onFinish,
}: {
  sessionId: string;
  firstName: string;
  onCall: () => void;
  onFinish: () => void;
}) {
  const [lines, setLines] = useState<Line[]>(() => [{ role: "pelloch", text: greetingFor(firstName) }]);
  const [draft, setDraft] = useState("");
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const finishWhenTyped = useRef(false);
  const wrote = lines.some((l) => l.role === "user");
  const { state: voice, dictation } = useChapterDictation(sessionId, setDraft);
  const [noVoice, setNoVoice] = useState(false);
  const talk = () => {
    if (voice.listening) return dictation.current?.stop();
    if (!voice.supported) return setNoVoice(true);
    setNoVoice(false);
    void dictation.current?.start(draft);
  };
  const voiceNote = noVoice ? NO_VOICE : (voice.error ?? (voice.transcribing ? DICTATION_TEXTS.transcribing : null));

  const lastTyped = useCallback(() => {
    if (!finishWhenTyped.current) return;
    finishWhenTyped.current = false;
    onFinish();
  }, [onFinish]);

  const send = async (event: FormEvent) => {
    event.preventDefault();
    const text = draft.trim();
    if (!text || busy) return;
    if (!wrote && asksForCall(text)) return onCall();
    const next: Line[] = [...lines, { role: "user", text }];
    setLines(next);
    setDraft("");
    setBusy(true);
    setFailed(false);
    let reply = "";
    try {
      const end = await introChat(sessionId, { name: firstName, messages: next }, (piece) => {
        reply += piece;
      });
      if (reply) setLines((l) => [...l, { role: "pelloch", text: reply }]);
      if (end.callRequested) return onCall();
      if (end.introComplete) {
        if (reply) finishWhenTyped.current = true;
        else onFinish();
      }
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-component="ChapterChatCard" className="flex flex-col gap-3">
      <div className="flex max-h-[250px] flex-col gap-3 overflow-y-auto" aria-live="polite" data-part="history">
        {lines.map((line, i) => (
          <ChatBubble
            key={i}
            role={line.role}
            text={line.text}
            onTyped={i === lines.length - 1 ? lastTyped : undefined}
          />
        ))}
      </div>
      {failed && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          That didn't go through - say it again.
        </p>
      )}
      {voiceNote && (
        <p role="status" className="type-body-sm text-(--color-text-secondary)">
          {voiceNote}
        </p>
      )}
      <form className="flex flex-wrap items-end gap-2" onSubmit={(e) => void send(e)}>
        <label className="flex flex-1 flex-col gap-1">
          <span className="sr-only">Your answer</span>
          <textarea
            rows={2}
            className="rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-2"
            placeholder={voice.listening ? DICTATION_TEXTS.listeningPlaceholder : wrote ? "I want to…" : "I'm…"}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey) {
                e.preventDefault();
                e.currentTarget.form?.requestSubmit();
              }
            }}
          />
        </label>
        {(voice.listening || !draft.trim()) && (
          <button
            type="button"
            disabled={voice.transcribing}
            onClick={talk}
            className="type-button-sm rounded-md border border-(--color-border-default) px-3 py-2"
          >
            {voice.listening ? "Stop recording" : "Talk instead of typing"}
          </button>
        )}
        <button
          type="submit"
          disabled={busy || !draft.trim()}
          className="type-button-md rounded-md bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
        >
          Send
        </button>
        <button
          type="button"
          className="type-button-sm rounded-full border border-(--color-border-default) px-2 py-1"
          aria-label="Help"
          title="Pelloch is getting to know you. What you say here is what your first learning path gets built from."
        >
          ?
        </button>
      </form>
    </div>
  );
}
