import { useState } from "react";
import { Link } from "react-router-dom";
import type { StageState } from "../../lib/paths/progress";
import { cn } from "../../lib/shared/cn";
import { Icon } from "../icons/Icon";

export interface JourneyRowLesson {
  id: string;
  title: string;
  done: boolean;
  /** Where the lesson opens; without one it is shown, not linked. */
  href: string | null;
}

export interface JourneyRow {
  id: string;
  kicker: string;
  icon: string;
  title: string;
  state: StageState;
  lessons: JourneyRowLesson[];
  action?: { label: string; href: string };
}

/**
 * The compact form of a journey: a row per step with its icon, kicker and title. The current row
 * (the one named, or the one holding the current lesson) is marked and starts open; rows with
 * lessons fold them out, and the current lesson is not a link.
 */
export function JourneyStepRows({
  rows,
  currentId,
  currentLessonId,
}: {
  rows: readonly JourneyRow[];
  currentId?: string | null;
  currentLessonId?: string | null;
}) {
  const isCurrent = (row: JourneyRow) =>
    row.id === currentId || (!!currentLessonId && row.lessons.some((lesson) => lesson.id === currentLessonId));
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set(rows.filter(isCurrent).map((row) => row.id)));
  const toggle = (id: string) =>
    setOpen((before) => {
      const next = new Set(before);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return (
    <ol data-component="JourneyStepRows" className="flex flex-col gap-1">
      {rows.map((row) => {
        const current = isCurrent(row);
        const expanded = open.has(row.id);
        const head = (
          <>
            <span
              aria-hidden
              className={cn(
                "flex size-7 shrink-0 items-center justify-center rounded-full border border-(--color-divider-subtle)",
                row.state === "done" && "bg-(--color-green-600,green) text-(--color-text-inverse)",
              )}
            >
              <Icon name={row.state === "done" ? "check" : row.icon} size={14} />
            </span>
            <span className="min-w-0 flex-1 text-left">
              <span className="type-label-sm block text-(--color-text-secondary) uppercase">{row.kicker}</span>
              <span className="type-label-md block truncate">{row.title}</span>
            </span>
          </>
        );
        return (
          <li
            key={row.id}
            data-component="JourneyStepRow"
            data-current={current || undefined}
            aria-current={current ? "step" : undefined}
            className={cn("rounded-lg", current && "bg-(--color-scrim-5)")}
          >
            {row.lessons.length > 0 ? (
              <button
                type="button"
                aria-expanded={expanded}
                onClick={() => toggle(row.id)}
                className="flex w-full items-center gap-2 p-2"
              >
                {head}
                <Icon name={expanded ? "caret-up" : "caret-down"} size={14} />
              </button>
            ) : row.action ? (
              <Link to={row.action.href} className="flex items-center gap-2 p-2">
                {head}
              </Link>
            ) : (
              <div className="flex items-center gap-2 p-2">{head}</div>
            )}
            {expanded && row.lessons.length > 0 && (
              <ul className="flex flex-col gap-1 pb-2 pl-11">
                {row.lessons.map((lesson) => (
                  <li key={lesson.id} className="type-body-sm flex items-center gap-2">
                    <Icon name={lesson.done ? "check" : "book"} size={14} />
                    {lesson.id === currentLessonId ? (
                      <span aria-current="step" className="font-semibold">
                        {lesson.title}
                      </span>
                    ) : !lesson.href ? (
                      <span>{lesson.title}</span>
                    ) : (
                      <Link to={lesson.href} className="hover:underline">
                        {lesson.title}
                      </Link>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </li>
        );
      })}
    </ol>
  );
}
