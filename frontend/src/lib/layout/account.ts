/**
 * What the account menu says about the signed-in user: the name and handle in its header, its
 * accessible label, and the XP lock-up (level, title, points and the way to the next level).
 * The user record and the profile are both consulted, the profile first.
 */

type Fields = Record<string, unknown> | null | undefined;

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);
const count = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

function pick<T>(read: (v: unknown) => T | null, sources: Fields[], ...names: string[]): T | null {
  for (const name of names)
    for (const source of sources) {
      const value = source ? read(source[name]) : null;
      if (value !== null) return value;
    }
  return null;
}

export function accountDisplayName(user: Fields, profile: Fields): string {
  return pick(text, [profile, user], "display_name", "name", "username", "x_username") ?? "Account";
}

/** "@" plus the username, else the e-mail address, else nothing. */
export function accountHandle(user: Fields, profile: Fields): string | null {
  const username = pick(text, [profile, user], "username");
  if (username) return `@${username}`;
  return pick(text, [profile, user], "email");
}

export interface XpLockup {
  level: number;
  title: string;
  points: number;
  /** The XP the next level starts at, when the service says. */
  nextLevelXp: number | null;
  /** 0 to 100 of the way from this level's start to the next. */
  progress: number;
}

/** The lock-up, or null while the profile carries no points. */
export function xpLockup(profile: Fields, user: Fields = null): XpLockup | null {
  const sources = [profile, user];
  const points = pick(count, sources, "points", "xp");
  if (points === null) return null;
  const level = pick(count, sources, "level") ?? 1;
  const title = pick(text, sources, "level_title") ?? "";
  const nextLevelXp = pick(count, sources, "next_level_xp");
  const start = pick(count, sources, "level_start_xp") ?? 0;
  let progress = 100;
  if (nextLevelXp !== null && nextLevelXp > start)
    progress = Math.max(0, Math.min(100, ((points - start) / (nextLevelXp - start)) * 100));
  return { level, title, points, nextLevelXp, progress };
}

export function accountMenuLabel(xp: XpLockup | null): string {
  if (!xp) return "Account menu";
  return `Account menu. Level ${xp.level} ${xp.title}, ${xp.points} XP`;
}
