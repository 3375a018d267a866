import { useState } from "react";
import { Link } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api";
import { fileName } from "../../lib/pursuits/file-param";
import type { LineageMark, RaisedLesson, WaypointLineage } from "../../lib/pursuits/lineage";
import type { LessonProgress } from "../../lib/pursuits/records";
import { Button } from "../../ui/Button";

export const LESSON_STATE_TEXT: Record<string, string> = {
  unread: "Never opened",
  opened: "Opened, but nothing answered yet",
  started: "Part way through",
  read: "Read it",
  known: "You said you already knew this",
};

export const isClosed = (progress: LessonProgress | undefined) => progress?.state === "read" || progress?.state === "known";

const localDay = (at: string) => {
  const d = new Date(at);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};

/** A lesson raised in the pursuit: its title linking to its path, its state, and "I already know this". */
export function LessonLine({
  lesson,
  progress,
  onKnown,
}: {
  lesson: RaisedLesson;
  progress: LessonProgress | undefined;
  onKnown: (pathId: string) => void;
}) {
  const state = progress?.state ?? "unread";
  const stateText = LESSON_STATE_TEXT[state] ?? LESSON_STATE_TEXT.unread!;
  return (
    <li data-component="LessonLine" data-lesson-state={state} className="flex flex-wrap items-center gap-2">
      <Link
        to={`/learn/v4/${encodePathSegment(lesson.pathId)}`}
        title={`${lesson.question} · ${stateText}`}
        className={`type-body-sm underline-offset-2 hover:underline ${isClosed(progress) ? "text-(--color-text-secondary) line-through" : ""}`}
      >
        {progress?.title || lesson.question}
      </Link>
      <span className="type-body-xs text-(--color-text-secondary)">{stateText}</span>
      {!isClosed(progress) && (
        <Button size="sm" variant="ghost" onClick={() => onKnown(lesson.pathId)}>
          I already know this
        </Button>
      )}
    </li>
  );
}

function ActionLine({
  mark,
  progress,
  onKnown,
}: {
  mark: LineageMark;
  progress: Map<string, LessonProgress>;
  onKnown: (pathId: string) => void;
}) {
  return (
    <li data-component="ActionLine" className="flex flex-col gap-1">
      <span className="type-body-sm">
        {mark.text}
        {mark.cite && (
          <span className="type-body-xs ml-2 rounded-full bg-(--color-background-secondary) px-2 py-0.5">{mark.cite}</span>
        )}
      </span>
      {mark.lessons.length > 0 && (
        <ul className="ml-4 flex flex-col gap-1">
          {mark.lessons.map((l) => (
            <LessonLine key={l.pathId} lesson={l} progress={progress.get(l.pathId)} onKnown={onKnown} />
          ))}
        </ul>
      )}
    </li>
  );
}

/** The waypoint's record: what reaching it looks like, its marks by day, and what was made there. */
export function WaypointRecord({
  record,
  progress,
  onKnown,
  onTalk,
  onClose,
}: {
  record: WaypointLineage;
  progress: Map<string, LessonProgress>;
  onKnown: (pathId: string) => void;
  onTalk: (title: string) => void;
  onClose: () => void;
}) {
  const [showEarlier, setShowEarlier] = useState(false);
  const { waypoint } = record;
  const times = record.marks.map((m) => m.at).filter((t): t is string => !!t);
  const latestDay = times.length ? localDay(times.reduce((a, b) => (a > b ? a : b))) : null;
  const earlier = latestDay ? record.marks.filter((m) => m.at && localDay(m.at) !== latestDay) : [];
  const today = record.marks.filter((m) => !earlier.includes(m));
  const waiting = earlier.flatMap((m) => m.lessons).filter((l) => !isClosed(progress.get(l.pathId))).length;
  const fold = `${earlier.length} earlier${waiting ? ` · ${waiting} question${waiting === 1 ? "" : "s"} waiting` : ""}`;
  return (
    <section
      data-component="WaypointRecord"
      aria-labelledby={`step-${waypoint.id}`}
      className="flex flex-col gap-3 rounded-2xl border border-(--color-divider-subtle) p-4"
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h3 id={`step-${waypoint.id}`} className="type-heading-sm">
            {waypoint.title}
          </h3>
          {waypoint.track && <p className="type-body-sm text-(--color-text-secondary)">{waypoint.track}</p>}
        </div>
        <Button size="sm" variant="ghost" onClick={onClose}>
          Close step details
        </Button>
      </div>
      {waypoint.arrival && waypoint.state !== "reached" && <p className="type-body-sm">{waypoint.arrival}</p>}
      {record.lessons.length > 0 && (
        <ul className="flex flex-col gap-1">
          {record.lessons.map((l) => (
            <LessonLine key={l.pathId} lesson={l} progress={progress.get(l.pathId)} onKnown={onKnown} />
          ))}
        </ul>
      )}
      {earlier.length > 0 && (
        <div>
          <button type="button" aria-expanded={showEarlier} onClick={() => setShowEarlier((v) => !v)} className="type-body-sm underline">
            {fold}
          </button>
          {showEarlier && (
            <ul className="mt-2 flex flex-col gap-2">
              {earlier.map((m, i) => (
                <ActionLine key={i} mark={m} progress={progress} onKnown={onKnown} />
              ))}
            </ul>
          )}
        </div>
      )}
      {today.length > 0 && (
        <ul className="flex flex-col gap-2">
          {today.map((m, i) => (
            <ActionLine key={i} mark={m} progress={progress} onKnown={onKnown} />
          ))}
        </ul>
      )}
      {record.files.length > 0 && (
        <div>
          <h4 className="type-label-sm">Made here</h4>
          <ul>
            {record.files.map((f) => (
              <li key={f.path}>
                <Link to={`?file=${encodeURIComponent(f.path)}`} className="type-body-sm underline">
                  {fileName(f.path)}
                </Link>
              </li>
            ))}
          </ul>
        </div>
      )}
      <div>
        <Button size="sm" variant="secondary" onClick={() => onTalk(waypoint.title)}>
          Talk about this step
        </Button>
      </div>
    </section>
  );
}
