/**
 * The phone hub of one's own profile: the integrations that need connecting again, the statistic
 * tiles, the 90 days of learning by course, and the strength of each interest.
 */
import { apiFetch } from "../core/api";
import type { LinkedAccount } from "../integrations/records";
import type { ProfileStats } from "./profile";

const PROVIDER_NAMES: Record<string, string> = { x: "X", google_calendar: "Google Calendar" };

/** "X needs to be connected again", "3 integrations need to be connected again", or null. */
export function integrationsAttention(accounts: readonly LinkedAccount[]): string | null {
  const stale = accounts.filter((a) => a.status === "needs_reauth");
  if (!stale.length) return null;
  if (stale.length > 1) return `${stale.length} integrations need to be connected again`;
  const provider = stale[0]!.provider;
  return `${PROVIDER_NAMES[provider] ?? provider} needs to be connected again`;
}

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

/** The tiles: XP, Lessons, Bookmarks, Day streak ("-" for none; the activity's streak wins) and the member's start. */
export function statTiles(
  stats: ProfileStats,
  activityStreak?: number,
): { tiles: Array<[string, string]>; since: string | null } {
  const streak = activityStreak ?? stats.streak_days ?? 0;
  const at = stats.member_since ? new Date(stats.member_since) : null;
  const since =
    at && !Number.isNaN(at.getTime()) ? `Member since ${MONTHS[at.getUTCMonth()]} ${at.getUTCFullYear()}` : null;
  return {
    tiles: [
      ["XP", String(stats.points ?? 0)],
      ["Lessons", String(stats.checkpoints_completed ?? 0)],
      ["Bookmarks", String(stats.captures_count ?? 0)],
      ["Day streak", streak ? String(streak) : "-"],
    ],
    since,
  };
}

/** The five dots of an interest's strength (0.5 when unknown). */
export const strengthDots = (strength: number | null | undefined) =>
  Math.max(0, Math.min(5, Math.round((strength ?? 0.5) * 5)));

export interface LearningActivity {
  days: Array<{ date: string }>;
  courses: Array<{ title: string; session_id?: string; days: Array<{ date: string; level: number }> }>;
  streak?: { current?: number };
}

export async function loadLearningActivity(): Promise<LearningActivity> {
  const response = await apiFetch("/api/user-profile/learning-activity?days=90", {
    signal: AbortSignal.timeout(30_000),
  });
  if (!response.ok) throw new Error(`learning activity answered ${response.status}`);
  const body = (await response.json()) as LearningActivity;
  return {
    days: Array.isArray(body?.days) ? body.days : [],
    courses: Array.isArray(body?.courses) ? body.courses : [],
    streak: body?.streak,
  };
}

/** The label under a day: every seventh day its month and day ("03-14"), the last one "Now", else none. */
export function dayLabel(date: string, index: number, count: number): string | null {
  if (index === count - 1) return "Now";
  if (index % 7 !== 0) return null;
  const [, month, day] = date.split("-");
  return month && day ? `${month.padStart(2, "0")}-${day.padStart(2, "0")}` : null;
}
