/** The year of a profile, week by week, oldest on the left, with its summary line. */
import { heatmapWeeks, weekTooltip, yearSummary } from "../../../lib/profile/year-heatmap";
import type { ActivitySummary } from "../../../lib/profile/profile";

/** The fill of each activity level, 0 (none) to 4. */
export const LEVEL_FILL = [
  "bg-(--color-surface-sunken)",
  "bg-(--color-button-primary-bg)/25",
  "bg-(--color-button-primary-bg)/50",
  "bg-(--color-button-primary-bg)/75",
  "bg-(--color-button-primary-bg)",
];

export function ProfileYearHeatmap({ activity }: { activity: ActivitySummary }) {
  const weeks = heatmapWeeks(activity.days);
  const total = activity.total_lessons ?? activity.days.reduce((sum, d) => sum + (d.lessons ?? 0), 0);
  return (
    <section data-component="ProfileYearHeatmap" aria-labelledby="year-heatmap" className="flex flex-col gap-2">
      <div className="flex items-baseline justify-between gap-2">
        <h2 id="year-heatmap" className="type-heading-xs">
          The year, week by week
        </h2>
        <span className="type-body-xs text-(--color-text-secondary)">{total} lessons</span>
      </div>
      <ol className="flex gap-0.5 overflow-x-auto pb-1" aria-label="Weeks">
        {weeks.map((week) => (
          <li
            key={week.start}
            title={weekTooltip(week)}
            aria-label={weekTooltip(week)}
            data-level={week.level}
            className={`size-3 shrink-0 rounded-sm ${LEVEL_FILL[week.level]}`}
          />
        ))}
      </ol>
      <p className="type-body-sm text-(--color-text-secondary)">{yearSummary(activity)}</p>
    </section>
  );
}
