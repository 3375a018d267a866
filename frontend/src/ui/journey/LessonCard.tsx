import type { LessonGate } from "../../lib/paths/progress";
import { Button } from "../Button";
import { Icon } from "../icons/Icon";
import { Markdown } from "../markdown";

/** One lesson of a path: its title, its lure when it is the one to read, and what can be done with it. */
export function LessonCard({
  title,
  lure,
  gate,
  href,
}: {
  title: string;
  lure?: string | null;
  gate: LessonGate;
  href: string;
}) {
  return (
    <li
      data-component="LessonCard"
      data-gate={gate}
      className="flex items-start gap-3 rounded-lg border border-(--color-divider-subtle) bg-(--color-surface-raised) p-3"
    >
      <div className="min-w-0 flex-1">
        <p className="type-label-md">
          <Markdown variant="inline">{title}</Markdown>
        </p>
        {lure && (
          <p className="type-body-sm mt-0.5 text-(--color-text-secondary)">
            <Markdown variant="inline">{lure}</Markdown>
          </p>
        )}
      </div>
      {gate === "locked" ? (
        <span className="flex items-center gap-1 text-(--color-text-tertiary)">
          <Icon name="lock-simple" size={16} label="Locked" />
        </span>
      ) : gate === "preparing" ? (
        <Button size="sm" variant="secondary" disabled>
          Available soon
        </Button>
      ) : (
        <Button
          size="sm"
          variant={gate === "done" ? "secondary" : "primary"}
          href={href}
          affordanceId="path-lesson-open"
          affordanceLabel={`${gate === "done" ? "Revisit" : "Open"} ${title}`}
          aria-label={`${gate === "done" ? "Revisit" : "Open"} ${title}`}
        >
          {gate === "done" ? "Revisit" : "Open"}
        </Button>
      )}
    </li>
  );
}
