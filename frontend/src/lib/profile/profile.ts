/**
 * Profiles as the profile screens read them: whose profile a route names (one's own, "@" + a
 * handle, or an id), the reads of the profile and of its year of activity (kept in the user's
 * local cache under the kind "activity" so the heatmap paints before the answer), and what the
 * public sees of one's own profile.
 */
import { apiFetch, apiPath, encodePathSegment } from "../core/api";
import { readCached, writeCached } from "../stores/local-cache";

export type ProfileSubject = { kind: "own" } | { kind: "handle"; username: string } | { kind: "id"; id: string };

export type Visibility = "public" | string;

export interface PrivacySettings {
  profile_visibility?: Visibility;
  learning_fields?: Visibility;
  captures?: Visibility;
  stats?: Visibility;
  links?: Visibility;
  ghost_mode?: boolean;
}

export interface ProfileStats {
  points?: number;
  checkpoints_completed?: number;
  captures_count?: number;
  streak_days?: number;
  member_since?: string;
}

export interface Profile {
  id: string;
  username?: string | null;
  display_name?: string | null;
  avatar_url?: string | null;
  bio?: string | null;
  learning_now?: string | null;
  learning_fields?: string[] | null;
  interests?: Array<{ topic: string; strength?: number | null }> | null;
  pinned_captures?: unknown[] | null;
  stats?: ProfileStats | null;
  links?: unknown[] | null;
  social?: unknown;
  is_private?: boolean;
  is_own_profile?: boolean;
  is_coach?: boolean;
  privacy_settings?: PrivacySettings | null;
  member_profile?: unknown;
}

export interface ActivitySummary {
  days: Array<{ date: string; count?: number; lessons?: number }>;
  total_lessons?: number;
  streak?: { current?: number; best?: number };
}

/** The subject of a route's parameter: none is one's own, "@name" a handle, anything else an id. */
export function subjectOf(param: string | undefined): ProfileSubject {
  if (!param) return { kind: "own" };
  if (param.startsWith("@")) return { kind: "handle", username: param.slice(1) };
  return { kind: "id", id: param };
}

/** The key of a subject in the activity cache. */
export function subjectKey(subject: ProfileSubject): string {
  if (subject.kind === "own") return "own";
  return subject.kind === "handle" ? `@${subject.username}` : `id:${subject.id}`;
}

/** The profile's address; `rest` is appended (already safe). */
export function profilePath(subject: ProfileSubject, rest = ""): string {
  if (subject.kind === "own") return `/api/user-profile${rest}`;
  const base =
    subject.kind === "handle"
      ? apiPath`/api/user-profile/@${subject.username}`
      : apiPath`/api/user-profile/${subject.id}`;
  return `${base}${rest}`;
}

/** The page of someone's profile: by handle ("/profile/@name") when known, else by id. */
export function profileHref(person: { username?: string | null; id?: string | null }): string {
  if (person.username) return `/profile/@${encodePathSegment(person.username)}`;
  return `/profile/${encodePathSegment(person.id ?? "")}`;
}

export class ProfileLoadError extends Error {
  override name = "ProfileLoadError";
}

const profileReads = new Map<string, Promise<Profile | null>>();

/**
 * The profile; null when the service has none (or will not say). Views that ask for the same
 * profile while it is being read share the one read.
 */
export function loadProfile(subject: ProfileSubject): Promise<Profile | null> {
  const key = subjectKey(subject);
  const running = profileReads.get(key);
  if (running) return running;
  const read = readProfile(subject).finally(() => profileReads.delete(key));
  profileReads.set(key, read);
  return read;
}

async function readProfile(subject: ProfileSubject): Promise<Profile | null> {
  const response = await apiFetch(profilePath(subject), {
    redirectOn401: subject.kind === "own",
    signal: AbortSignal.timeout(30_000),
  });
  if (response.status === 404) return null;
  if (!response.ok) throw new ProfileLoadError(`Failed to load profile (${response.status}).`);
  const body = (await response.json()) as Profile | null;
  return body && typeof body === "object" ? body : null;
}

export const ACTIVITY_CACHE_KIND = "activity";
const ACTIVITY_KEEP = 20;
const ACTIVITY_MAX_CHARS = 40_000;

export const cachedActivity = (userId: string | null | undefined, subject: ProfileSubject) =>
  readCached<ActivitySummary>(userId, ACTIVITY_CACHE_KIND, subjectKey(subject));

/** A year of activity; null when it is not shared (403) or missing (404). Kept in the cache. */
export async function loadActivity(
  userId: string | null | undefined,
  subject: ProfileSubject,
): Promise<ActivitySummary | null> {
  const response = await apiFetch(profilePath(subject, "/activity-summary?days=365"), {
    redirectOn401: subject.kind === "own",
    signal: AbortSignal.timeout(30_000),
  });
  if (response.status === 403 || response.status === 404) return null;
  if (!response.ok) throw new ProfileLoadError(`activity answered ${response.status}`);
  const body = (await response.json()) as ActivitySummary;
  if (!body || !Array.isArray(body.days)) return null;
  writeCached(userId, ACTIVITY_CACHE_KIND, subjectKey(subject), body, ACTIVITY_KEEP, ACTIVITY_MAX_CHARS);
  return body;
}

export type PreviewResult =
  { shown: true; profile: Profile; showStats: boolean } | { shown: false; reason: "missing" | "private" };

/**
 * One's own profile as the public sees it: hidden in ghost mode (as if it did not exist) or when
 * not public; otherwise only the parts whose setting is "public". Name, handle, portrait, bio, the
 * current learning line and social always stay.
 */
export function publicPreview(profile: Profile): PreviewResult {
  const privacy = profile.privacy_settings ?? {};
  if (privacy.ghost_mode) return { shown: false, reason: "missing" };
  if ((privacy.profile_visibility ?? "public") !== "public") return { shown: false, reason: "private" };
  const open = (setting: Visibility | undefined) => (setting ?? "public") === "public";
  const showStats = open(privacy.stats);
  return {
    shown: true,
    showStats,
    profile: {
      ...profile,
      learning_fields: open(privacy.learning_fields) ? profile.learning_fields : [],
      interests: open(privacy.learning_fields) ? profile.interests : [],
      pinned_captures: open(privacy.captures) ? profile.pinned_captures : [],
      stats: showStats ? profile.stats : null,
      links: open(privacy.links) ? profile.links : [],
    },
  };
}

export const MISSING_TEXT = "This profile doesn't exist or is private.";
export const PRIVATE_TEXT = "This profile is private.";
