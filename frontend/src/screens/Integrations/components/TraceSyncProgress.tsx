import type { CopyProgress } from "../../../lib/integrations/texts";
import { ProgressBar } from "../../../ui/ProgressBar";

const number = new Intl.NumberFormat();

/** How far the collector has copied a project's sessions. */
export function TraceSyncProgress({ progress }: { progress: CopyProgress }) {
  const { copied, total, recentIn } = progress;
  return (
    <div
      data-component="TraceSyncProgress"
      className="flex flex-col gap-1.5 rounded-lg bg-(--color-surface-sunken) p-3"
    >
      <div className="flex items-baseline justify-between gap-2">
        <p className="type-label-sm">Copying sessions from this Mac</p>
        <p className="type-body-xs text-(--color-text-secondary)">
          {number.format(copied)} of {number.format(total)} files
        </p>
      </div>
      <ProgressBar value={(copied / total) * 100} size="sm" label="Copying sessions from this Mac" />
      <p className="type-body-xs text-(--color-text-secondary)">
        Personal details are removed from each file before it is saved. One session can produce several files.
      </p>
      <p className="type-body-xs text-(--color-text-secondary)">
        {recentIn
          ? "Your last week of work is already in. Pelloch is reading it now while older history keeps copying."
          : "Once your last week of work is in, Pelloch starts reading it - no need to wait for the rest."}
      </p>
    </div>
  );
}
