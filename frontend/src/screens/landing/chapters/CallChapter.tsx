import { useEffect, useRef, useState } from "react";
import { ApiError } from "../../../lib/core/api";
import { completeIntroCall, observeProfile, startIntroCall } from "../../../lib/onboarding";
import { sharedAudioContext } from "../../../lib/shared/audio-context";
import { START_FAILED, startVoiceCall, voiceSupported, type RunningCall } from "../../../lib/voice/connection";
import { playRingTone } from "./ring-tone";

export const MAX_CALL_MS = 480_000;
export const WRAP_UP_MS = 25_000;

/** Picking up (or trying again), and "Not now", which goes back to the chat. */
function CallActions({
  label,
  accent,
  onPick,
  onLater,
}: {
  label: string;
  accent: "success" | "primary";
  onPick: () => void;
  onLater: () => void;
}) {
  const pick =
    accent === "success"
      ? "bg-(--color-button-success-bg) text-(--color-button-success-text)"
      : "bg-(--color-button-primary-bg) text-(--color-button-primary-text)";
  return (
    <div className="flex gap-2">
      <button type="button" className={`type-button-md rounded-md px-4 py-2 ${pick}`} onClick={onPick}>
        {label}
      </button>
      <button
        type="button"
        className="type-button-md rounded-md border border-(--color-border-default) px-4 py-2"
        onClick={onLater}
      >
        Not now
      </button>
    </div>
  );
}

type CallState = "ringing" | "connecting" | "live" | "failed";

function callError(error: unknown): string {
  if (error instanceof ApiError && error.status === 429) return "Pelloch can't get to the phone right now.";
  if (error instanceof DOMException && (error.name === "NotAllowedError" || error.name === "NotFoundError"))
    return "Pelloch can't hear you without the microphone. Turn it on and pick up again.";
  if (error instanceof Error && error.message === START_FAILED) return START_FAILED;
  return "That call didn't connect. Try picking up again.";
}

/** The intro as a phone call through the voice client; ends into the chat unless the intro was collected. */
export function CallChapter({
  sessionId,
  name,
  handle,
  phone,
  onEnd,
}: {
  sessionId: string;
  name: string;
  handle: string;
  phone: string;
  onEnd: (collected: boolean) => void;
}) {
  const [state, setState] = useState<CallState>("ringing");
  const [error, setError] = useState<string | null>(null);
  const [caption, setCaption] = useState("");
  const [transcript, setTranscript] = useState<string[]>([]);
  const running = useRef<RunningCall | null>(null);
  const collected = useRef(false);
  const cap = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const wrap = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const lines = useRef<string[]>([]);
  const firstName = name.trim().split(/\s+/)[0] ?? "";

  // The phone rings until it is answered or the card goes.
  useEffect(() => {
    if (state !== "ringing") return;
    const audio = sharedAudioContext();
    const ring = audio ? playRingTone(audio) : null;
    return () => ring?.stop();
  }, [state]);

  useEffect(
    () => () => {
      clearTimeout(cap.current);
      clearTimeout(wrap.current);
      running.current?.end();
    },
    [],
  );

  const answer = async () => {
    setState("connecting");
    setError(null);
    try {
      if (!voiceSupported()) throw new Error(START_FAILED);
      const details = await startIntroCall(sessionId, firstName);
      running.current = await startVoiceCall(
        sessionId,
        {
          onLive: () => {
            setState("live");
            cap.current = setTimeout(() => running.current?.end(), MAX_CALL_MS);
          },
          onCaption: setCaption,
          onLine: (line) => {
            lines.current.push(line);
            setTranscript([...lines.current]);
            // The voice client writes the caller's words as "Them: …".
            if (line.startsWith("Them:")) observeProfile(sessionId, line.slice(5).trim());
          },
          onEnd: () => {
            clearTimeout(cap.current);
            clearTimeout(wrap.current);
            running.current = null;
            onEnd(collected.current);
          },
        },
        {
          token: async () => details,
          runTool: async (tool, args) => {
            if (tool !== "complete_intro") return "error: unknown tool";
            const a = (args ?? {}) as Record<string, unknown>;
            await completeIntroCall(sessionId, {
              ...a,
              name: typeof a.name === "string" && a.name ? a.name : name,
              interests: Array.isArray(a.interests) ? a.interests.slice(0, 8) : [],
              transcript: lines.current.slice(-60),
            });
            collected.current = true;
            wrap.current = setTimeout(() => running.current?.end(), WRAP_UP_MS);
            return "saved";
          },
        },
      );
    } catch (e) {
      setError(callError(e));
      setState("failed");
    }
  };

  return (
    <div data-component="ChapterCallCard" data-state={state} className="flex flex-col gap-3">
      {state === "ringing" && (
        <>
          <p className="type-label-eyebrow">Calling…</p>
          <p className="type-heading-md">{name || "You"}</p>
          <p className="type-body-sm text-(--color-text-secondary)">{phone || `@${handle}`}</p>
          <CallActions label="Answer here" accent="success" onPick={() => void answer()} onLater={() => onEnd(false)} />
        </>
      )}
      {state === "connecting" && <p role="status">Picking up… Connecting</p>}
      {state === "live" && (
        <>
          <p className="type-heading-md">Pelloch</p>
          <p className="type-body-sm">On the line</p>
          <p aria-live="polite">{caption}</p>
          <button
            type="button"
            className="type-button-md self-start rounded-md bg-(--color-button-danger-bg) px-4 py-2 text-(--color-button-danger-text)"
            onClick={() => running.current?.end()}
          >
            End call
          </button>
          <section aria-label="Ongoing transcript" className="max-h-[200px] overflow-y-auto">
            {transcript.map((line, i) => (
              <p key={i} className="type-body-sm">
                {line}
              </p>
            ))}
          </section>
        </>
      )}
      {state === "failed" && (
        <>
          <p className="type-heading-md">Couldn't connect</p>
          <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
            {error}
          </p>
          <CallActions label="Try again" accent="primary" onPick={() => void answer()} onLater={() => onEnd(false)} />
        </>
      )}
    </div>
  );
}
