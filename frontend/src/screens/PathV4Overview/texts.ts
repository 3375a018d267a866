/** The words of the path overview that more than one of its parts use. */

const STATUS_LABELS: Record<string, string> = {
  setup: "Setting out",
  questions: "Mapping the journey",
  planning: "Mapping the journey",
  active: "In motion",
  completed: "Complete",
  error: "Hit a snag",
};

/** The label of a path status; a status without one shows as it stands. */
export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

const VERSION_SOURCES: Record<string, string> = { initial: "First plan", replan: "Re-planned", extension: "Extended" };

export function versionSourceLabel(source: string): string {
  return VERSION_SOURCES[source] ?? "Plan";
}

/** Month, day and year, or "Earlier" when the date cannot be read. */
export function versionDate(at: string | undefined): string {
  const time = at ? Date.parse(at) : Number.NaN;
  if (!Number.isFinite(time)) return "Earlier";
  return new Date(time).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}

export const TRY_AGAIN_FURTHER = "That didn't take - ask again in a moment.";
