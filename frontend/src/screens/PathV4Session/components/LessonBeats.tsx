import { useEffect, useRef, useState } from "react";
import { TEXT_DRAFT_PREFIX } from "../../../lib/keys/storage-keys";
import { storageGet, storageRemove, storageSet } from "../../../lib/core/safe-storage";
import type { Beat } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";
import { Markdown } from "../../../ui/markdown/Markdown";

type Json = Record<string, unknown>;
const str = (value: unknown) => (typeof value === "string" ? value : "");

const draftKey = (beatId: string) => `${TEXT_DRAFT_PREFIX}lp4-check-draft.${beatId}`;

type CheckView = "unanswered" | "skipped" | "answeredIncorrectly" | "answeredCorrectly";

function checkView(beat: Beat, graded: Json | undefined, retrying: boolean): CheckView {
  if (graded && !retrying) return graded.is_correct === true ? "answeredCorrectly" : "answeredIncorrectly";
  if (beat.payload?.skipped === true && !graded) return "skipped";
  return "unanswered";
}

/** A written check: answer in the learner's words, graded by the service, or skipped. */
export function CheckpointCheckUnderstandingForm({
  beat,
  graded,
  onSubmit,
  onSkip,
}: {
  beat: Beat;
  graded: Json | undefined;
  onSubmit: (answer: string) => Promise<Json>;
  onSkip: () => Promise<void>;
}) {
  const [answer, setAnswer] = useState(() => storageGet(draftKey(beat.id)) ?? "");
  const [busy, setBusy] = useState<"submit" | "skip" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [retrying, setRetrying] = useState(false);
  const [reopened, setReopened] = useState(false);
  const view = reopened && beat.payload?.skipped ? "unanswered" : checkView(beat, graded, retrying);
  const question = str(beat.payload?.question_md);

  const submit = () => {
    setBusy("submit");
    setError(null);
    onSubmit(answer).then(
      (result) => {
        setBusy(null);
        setRetrying(false);
        if (result.is_correct === true) storageRemove(draftKey(beat.id));
      },
      () => {
        setBusy(null);
        setError("Couldn't check your answer. Please try again.");
      },
    );
  };
  const skip = () => {
    setBusy("skip");
    setError(null);
    onSkip().then(
      () => {
        setBusy(null);
        setReopened(false);
        storageRemove(draftKey(beat.id));
      },
      () => {
        setBusy(null);
        setError("Couldn't skip this question. Please try again.");
      },
    );
  };

  return (
    <section
      className="flex flex-col gap-3 rounded-lg border border-(--color-divider-subtle) p-4"
      data-check-state={view}
    >
      <div data-annotate>
        <Markdown variant="article">{question}</Markdown>
      </div>
      {view === "unanswered" && (
        <>
          <textarea
            aria-label="Your answer"
            placeholder="Answer in your own words…"
            value={answer}
            rows={3}
            className="w-full rounded-md border border-(--color-divider-subtle) bg-transparent p-2"
            onChange={(e) => {
              setAnswer(e.target.value);
              storageSet(draftKey(beat.id), e.target.value);
            }}
          />
          <div className="flex flex-wrap gap-2">
            <Button size="sm" data-action="submit" disabled={!answer.trim() || busy !== null} onClick={submit}>
              {busy === "submit" ? "Checking…" : "Submit"}
            </Button>
            {!graded && beat.payload?.skipped !== true && (
              <Button size="sm" variant="ghost" disabled={busy !== null} onClick={skip}>
                Skip · 0 XP
              </Button>
            )}
          </div>
        </>
      )}
      {view === "skipped" && (
        <div className="flex flex-wrap items-center gap-2">
          <span className="type-body-sm text-(--color-text-secondary)">Skipped · 0 XP</span>
          <Button size="sm" variant="secondary" onClick={() => setReopened(true)}>
            Answer question
          </Button>
        </div>
      )}
      {view === "answeredIncorrectly" && (
        <div className="flex flex-col gap-2" role="status">
          <p className="type-label-md">Almost there</p>
          <Markdown variant="article">{str(graded?.feedback)}</Markdown>
          <Button size="sm" variant="secondary" className="self-start" onClick={() => setRetrying(true)}>
            Try again
          </Button>
        </div>
      )}
      {view === "answeredCorrectly" && (
        <div className="flex flex-col gap-2" role="status">
          <p className="type-label-md text-(--color-green-700)">Excellent</p>
          <Markdown variant="article">{str(graded?.feedback)}</Markdown>
        </div>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-red-600)">
          {error}
        </p>
      )}
    </section>
  );
}

export function CheckpointSummaryBox({ beat }: { beat: Beat }) {
  const lines = Array.isArray(beat.payload?.lines) ? (beat.payload.lines as unknown[]).map(str).filter(Boolean) : [];
  return (
    <section className="flex flex-col gap-2 rounded-lg bg-(--color-scrim-5) p-4">
      <h2 className="type-label-md">What you can now do</h2>
      <ul className="flex list-disc flex-col gap-1 pl-5">
        {lines.map((line, i) => (
          <li key={i}>
            <Markdown variant="inline">{line}</Markdown>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function ResearchBeat({ beat }: { beat: Beat }) {
  const p = beat.payload ?? {};
  const citations = Array.isArray(p.citations) ? (p.citations as Array<{ title?: string; url?: string }>) : [];
  return (
    <section className="flex flex-col gap-2">
      <p className="type-label-md">You asked: {str(p.question)}</p>
      <Markdown variant="article">{str(p.answer_md)}</Markdown>
      {citations.length > 0 && (
        <p className="type-body-sm text-(--color-text-secondary)">
          Sources:{" "}
          {citations.map((c, i) => (
            <span key={i}>
              {i > 0 ? " · " : ""}
              {c.url && /^https?:/.test(c.url) ? (
                <a href={c.url} target="_blank" rel="noopener noreferrer">
                  {c.title || c.url}
                </a>
              ) : (
                c.title
              )}
            </span>
          ))}
        </p>
      )}
    </section>
  );
}

export function ComingSoon({ type }: { type: string }) {
  return (
    <section className="rounded-lg border border-dashed border-(--color-divider-subtle) p-4">
      <p className="type-label-md">Coming soon</p>
      <p className="type-body-sm">This kind of moment ({type}) isn't ready yet.</p>
    </section>
  );
}

const ACCURACY: Record<string, string> = { pass: "Nailed it", partial: "Partly there", fail: "Not yet" };
const clock = (s: number) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;

/** Say it out loud: one recording per attempt, sent to the service, graded over the stream. */
export function VoiceCheckin({
  beat,
  result,
  onSubmit,
  onSkip,
}: {
  beat: Beat;
  result: Json | undefined;
  onSubmit: (recording: Blob) => Promise<void>;
  onSkip: () => Promise<void>;
}) {
  const max = Number(beat.payload?.max_seconds) > 0 ? Number(beat.payload?.max_seconds) : 300;
  const [phase, setPhase] = useState<"idle" | "recording" | "uploading" | "grading">("idle");
  const [elapsed, setElapsed] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const recorder = useRef<MediaRecorder | null>(null);
  const timer = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) window.clearInterval(timer.current);
      recorder.current?.stream.getTracks().forEach((t) => t.stop());
    },
    [],
  );
  useEffect(() => {
    if (result && phase === "grading") setPhase("idle");
  }, [result, phase]);

  const start = async () => {
    setError(null);
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      setError("Microphone access denied.");
      return;
    }
    const rec = new MediaRecorder(stream);
    const chunks: Blob[] = [];
    const began = Date.now();
    rec.ondataavailable = (e) => chunks.push(e.data);
    rec.onstop = () => {
      if (timer.current !== null) window.clearInterval(timer.current);
      stream.getTracks().forEach((t) => t.stop());
      const blob = new Blob(chunks, { type: rec.mimeType || "audio/webm" });
      setPhase("uploading");
      onSubmit(blob).then(
        () => setPhase("grading"),
        () => {
          setPhase("idle");
          setError("Couldn't upload the recording - try again.");
        },
      );
    };
    recorder.current = rec;
    rec.start();
    setElapsed(0);
    setPhase("recording");
    timer.current = window.setInterval(() => {
      const s = (Date.now() - began) / 1000;
      setElapsed(s);
      if (s >= max && rec.state === "recording") rec.stop();
    }, 250);
  };
  const graded = (result?.graded ?? null) as Json | null;
  return (
    <section className="flex flex-col gap-3 rounded-lg border border-(--color-divider-subtle) p-4">
      <p className="type-label-md">Say it out loud</p>
      <Markdown variant="article">{str(beat.payload?.prompt_md)}</Markdown>
      {phase === "recording" ? (
        <Button size="sm" className="self-start" onClick={() => recorder.current?.stop()}>
          {elapsed >= 180 ? `Stop ${clock(elapsed)} / ${clock(max)}` : "Stop"}
        </Button>
      ) : phase === "idle" ? (
        <div className="flex gap-2">
          <Button size="sm" onClick={() => void start()}>
            {result ? "Record again" : "Record"}
          </Button>
          {!result && beat.payload?.skipped !== true && (
            <Button size="sm" variant="ghost" onClick={() => void onSkip()}>
              Skip · 0 XP
            </Button>
          )}
        </div>
      ) : (
        <p role="status">Listening back and grading…</p>
      )}
      {result && graded && (
        <div className="flex flex-col gap-1" role="status">
          <p className="type-body-sm italic">{str(result.transcript)}</p>
          <span className="type-label-sm">{ACCURACY[str(graded.accuracy)] ?? "Not yet"}</span>
          <p className="type-body-sm">{str(graded.feedback)}</p>
          {Array.isArray(graded.missing_points) && (
            <ul className="list-disc pl-5">
              {(graded.missing_points as unknown[]).map((m, i) => (
                <li key={i}>{str(m)}</li>
              ))}
            </ul>
          )}
        </div>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-red-600)">
          {error}
        </p>
      )}
    </section>
  );
}
