import { useEffect, useMemo, useState } from "react";
import { decideLessonRevision, loadLessonRevision } from "../../../lib/paths/client";
import type { Beat } from "../../../lib/paths/records";
import {
  isWordingChange,
  lessonRevisionStore,
  pairChanges,
  revisionBanner,
  sectionHeading,
  wordDiff,
  type LessonRevision,
  type RevisionPair,
  type WordPiece,
} from "../../../lib/paths/revisions";
import { revisionMarks, sideOf } from "../../../lib/paths/revision-marks";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { Markdown } from "../../../ui/markdown/Markdown";
import { Spinner } from "../../../ui/Spinner";
import { ProseBeat } from "./ProseBeat";

export const REVISION_RELOAD_MS = 15_000;
const SAVE_FAILED = "Couldn't save your choice. Please try again.";
const NO_CODE = {
  run: () => Promise.reject(new Error("read-only")),
  walk: () => Promise.reject(new Error("read-only")),
};

function useRevision(checkpointId: string): [LessonRevision | null, () => void] {
  const revision = lessonRevisionStore((s) => s.byCheckpoint[checkpointId] ?? null);
  const reload = useMemo(
    () => () => {
      loadLessonRevision(checkpointId).then(
        (answer) =>
          lessonRevisionStore.getState().put(checkpointId, (answer.revision as unknown as LessonRevision) ?? null),
        () => undefined,
      );
    },
    [checkpointId],
  );
  useEffect(() => {
    reload();
    const onVisible = () => {
      if (document.visibilityState === "visible") reload();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => document.removeEventListener("visibilitychange", onVisible);
  }, [reload]);
  const preparing = revision?.status === "preparing";
  useEffect(() => {
    if (!preparing) return;
    const timer = window.setInterval(() => {
      if (document.visibilityState === "visible") reload();
    }, REVISION_RELOAD_MS);
    return () => window.clearInterval(timer);
  }, [preparing, reload]);
  return [revision, reload];
}

/** One side of a wording change, rendered, with its changed words marked in place. */
function DiffSide({
  pieces,
  side,
  changesOnly,
}: {
  pieces: WordPiece[];
  side: "removed" | "added";
  changesOnly: boolean;
}) {
  const { text, ranges } = useMemo(() => sideOf(pieces, side), [pieces, side]);
  const plugins = useMemo(
    () => [revisionMarks({ tag: side === "removed" ? "del" : "ins", text, ranges, changesOnly })],
    [side, text, ranges, changesOnly],
  );
  if (changesOnly && ranges.length === 0) {
    return (
      <p className="type-body-sm text-(--color-text-secondary)">
        {side === "removed" ? "No text removed." : "No text added."}
      </p>
    );
  }
  return (
    <Markdown variant="article" remarkPlugins={plugins} dataComponent="RevisionDiffText">
      {text}
    </Markdown>
  );
}

function BeatSide({ beat, missing }: { beat: Beat | null; missing: string }) {
  if (!beat) return <p className="type-body-sm text-(--color-text-secondary)">{missing}</p>;
  const markdown = beat.payload?.markdown;
  if (typeof markdown === "string") return <ProseBeat beat={beat} code={NO_CODE} />;
  return (
    <pre className="type-body-sm whitespace-pre-wrap">
      {String(beat.payload?.question_md ?? beat.payload?.intro_md ?? beat.type)}
    </pre>
  );
}

function WordingSection({ pair, heading, full }: { pair: RevisionPair; heading: string; full: boolean }) {
  const before = String(pair.before!.payload!.markdown);
  const after = String(pair.after!.payload!.markdown);
  const pieces = useMemo(() => wordDiff(before, after), [before, after]);
  return (
    <section className="flex flex-col gap-2" data-section-diff="text">
      <h3 className="type-label-md">{heading}</h3>
      <div className="grid gap-3 md:grid-cols-2">
        <div data-side="before">
          <DiffSide pieces={pieces} side="removed" changesOnly={!full} />
        </div>
        <div data-side="after">
          <DiffSide pieces={pieces} side="added" changesOnly={!full} />
        </div>
      </div>
    </section>
  );
}

function Section({ pair, number, full }: { pair: RevisionPair; number: number; full: boolean }) {
  const heading = sectionHeading(pair, number);
  if (isWordingChange(pair)) return <WordingSection pair={pair} heading={heading} full={full} />;
  return (
    <section className="flex flex-col gap-2" data-section-diff="beats">
      <h3 className="type-label-md">{heading}</h3>
      <div className="grid gap-3 md:grid-cols-2">
        <div data-side="before">
          <p className="type-label-sm">− Original</p>
          <BeatSide beat={pair.before} missing="New section" />
        </div>
        <div data-side="after">
          <p className="type-label-sm">+ Proposed</p>
          <BeatSide beat={pair.after} missing="Section removed" />
        </div>
      </div>
    </section>
  );
}

/** The banner of a lesson edit under way or ready, and its before-and-after review. */
export function LessonRevisionReview({ checkpointId, onApplied }: { checkpointId: string; onApplied: () => void }) {
  const [revision] = useRevision(checkpointId);
  const [open, setOpen] = useState(false);
  const [full, setFull] = useState(false);
  const [busy, setBusy] = useState<"apply" | "dismiss" | null>(null);
  const [error, setError] = useState<{ where: "dialog" | "banner"; message: string } | null>(null);
  const banner = revisionBanner(revision);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
  if (!revision || !banner) return null;
  const pairs = pairChanges(revision.changes).filter((p) => p.kind === "changed");

  const decide = (decision: "apply" | "dismiss", where: "dialog" | "banner") => {
    setBusy(decision);
    setError(null);
    decideLessonRevision(checkpointId, revision.id, decision).then(
      (answer) => {
        setBusy(null);
        setOpen(false);
        lessonRevisionStore.getState().put(
          checkpointId,
          (answer.revision as unknown as LessonRevision) ?? {
            ...revision,
            status: decision === "apply" ? "applied" : "dismissed",
          },
        );
        if (decision === "apply") onApplied();
      },
      (e: unknown) => {
        setBusy(null);
        setError({ where, message: e instanceof Error && e.message ? e.message : SAVE_FAILED });
      },
    );
  };

  const title =
    banner === "preparing"
      ? "Preparing your edits…"
      : banner === "ready"
        ? "Your edits are ready to review"
        : banner === "failed"
          ? "I couldn't prepare those edits. Your lesson is unchanged."
          : "I couldn't find a change to make. Try a more specific request.";
  return (
    <>
      <div
        role="status"
        data-component="LessonRevisionBanner"
        className="sticky top-2 z-30 flex flex-col gap-2 rounded-lg border border-(--color-divider-subtle) bg-(--color-background-primary) p-3 shadow-sm"
      >
        <p className="type-label-md flex items-center gap-2">
          {banner === "preparing" && <Spinner size="sm" />}
          {title}
        </p>
        {banner === "preparing" && (
          <p className="type-body-sm">Keep reading. You can review the changes before applying them.</p>
        )}
        {revision.note && <p className="type-body-sm">{revision.note}</p>}
        <div className="flex flex-wrap gap-2">
          {banner === "ready" && (
            <Button size="sm" onClick={() => setOpen(true)}>
              Review edits
            </Button>
          )}
          <Button size="sm" variant="secondary" disabled={busy !== null} onClick={() => decide("dismiss", "banner")}>
            {banner === "ready" ? "Keep original" : banner === "preparing" ? "Cancel edit" : "Dismiss"}
          </Button>
        </div>
        {error?.where === "banner" && (
          <p role="alert" className="type-body-sm text-(--color-red-600)">
            Couldn't save your choice: {error.message}
          </p>
        )}
      </div>
      {open && (
        <div
          className="fixed inset-0 z-50 grid place-items-center bg-black/40 p-4"
          onClick={(e) => e.target === e.currentTarget && setOpen(false)}
        >
          <div
            role="dialog"
            aria-modal="true"
            aria-labelledby="lp4-revision-title"
            data-component="LessonRevisionReview"
            className="flex max-h-full w-full max-w-4xl flex-col gap-4 overflow-y-auto rounded-xl bg-(--color-background-primary) p-5"
          >
            <header className="flex flex-wrap items-center gap-3">
              <h2 id="lp4-revision-title" className="type-heading-md">
                Review lesson edits
              </h2>
              <span className="type-body-sm">
                {pairs.length === 1 ? "1 section edited" : `${pairs.length} sections edited`}
              </span>
              <span className="type-body-sm flex gap-2" aria-label="Legend">
                <del className="bg-(--color-red-100)">Removed</del>
                <ins className="bg-(--color-green-100) no-underline">Added</ins>
              </span>
              <Button size="xs" variant="ghost" className="ml-auto" onClick={() => setFull((f) => !f)}>
                {full ? "Show changes only" : "Show full sections"}
              </Button>
            </header>
            {pairs.map((pair, i) => (
              <Section key={i} pair={pair} number={i + 1} full={full} />
            ))}
            {revision.request && (
              <details>
                <summary className="type-label-sm cursor-pointer">Your request</summary>
                <p className="type-body-sm">{revision.request}</p>
              </details>
            )}
            {error?.where === "dialog" && (
              <div role="alert" className="type-body-sm text-(--color-red-600)">
                <p className="type-label-md">Couldn't apply edits</p>
                <p>{error.message}</p>
              </div>
            )}
            <footer className={cn("flex justify-end gap-2")}>
              <Button variant="secondary" disabled={busy !== null} onClick={() => decide("dismiss", "dialog")}>
                Keep original
              </Button>
              <Button disabled={busy !== null} onClick={() => decide("apply", "dialog")}>
                {busy === "apply" ? "Saving…" : "Apply edits"}
              </Button>
            </footer>
          </div>
        </div>
      )}
    </>
  );
}
