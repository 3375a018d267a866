/**
 * One's own member card as it is edited: every change starts from the newer of this browser's copy
 * and the service's, is kept here at once (so a lost request loses nothing), and is sent to the
 * service; a copy kept here that never reached the service is sent again on the next load. Also the
 * card's stamps: which groups show on it and which can be added.
 */
import { useSyncExternalStore } from "react";
import { apiFetch } from "../core/api";
import { storageSet } from "../core/safe-storage";
import { MEMBER_PROFILE_CACHE_PREFIX } from "../keys/storage-keys";
import { isRecord } from "../shared/json-record";
import { cachedMemberProfile, updatedStamp, type MemberProfile } from "./member-profile";

type Loose = Record<string, unknown>;

let version = 0;
const listeners = new Set<() => void>();

/** A counter raised by every change to a card, so each view of it reads it again. */
export function useMemberProfileVersion(): number {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => version,
  );
}

function bump() {
  version += 1;
  for (const listener of listeners) listener();
}

/** The newer of the cached and the served member profile record of a user profile. */
export function newerCardRecord(profile: Loose): Loose | null {
  const served = isRecord(profile.member_profile) ? profile.member_profile : null;
  const id = typeof profile.id === "string" ? profile.id : "";
  const cached = id ? cachedMemberProfile(id) : null;
  return updatedStamp(cached) > updatedStamp(served) ? cached : served;
}

function sendCard(record: Loose): Promise<void> {
  return apiFetch("/api/user-profile/member", {
    method: "PUT",
    json: { member_profile: record },
  }).then(
    () => undefined,
    () => undefined,
  );
}

export interface CardChangeOptions {
  /** Seeds a card for a profile that has none (the derived one). */
  seed?: Loose;
  now?: () => Date;
}

/**
 * Applies `change` to one's own card and keeps it: the cache, the version, the service (errors
 * ignored), and the profile's bio when the goal line changed. Answers the new record.
 */
export async function changeMemberCard(
  profile: Loose,
  change: (record: Loose) => Loose,
  options: CardChangeOptions = {},
): Promise<Loose> {
  const id = typeof profile.id === "string" ? profile.id : "";
  const base = newerCardRecord(profile) ?? options.seed ?? {};
  const next: Loose = { ...change({ ...base }), updatedAt: (options.now?.() ?? new Date()).toISOString() };
  delete next.draftedBy;
  if (id) storageSet(`${MEMBER_PROFILE_CACHE_PREFIX}${id}`, JSON.stringify(next));
  bump();
  const goalChanged = (next.orrivale ?? "") !== (base.orrivale ?? "");
  const sent = [sendCard(next)];
  if (goalChanged)
    sent.push(
      apiFetch("/api/user-profile", { method: "PATCH", json: { bio: next.orrivale ?? "" } }).then(
        () => undefined,
        () => undefined,
      ),
    );
  await Promise.all(sent);
  return next;
}

/** Sends this browser's copy of one's own card when it is newer than the service's; true when sent. */
export function resendNewerCard(profile: Loose): boolean {
  const served = isRecord(profile.member_profile) ? profile.member_profile : null;
  const id = typeof profile.id === "string" ? profile.id : "";
  const cached = id ? cachedMemberProfile(id) : null;
  if (!cached || updatedStamp(cached) <= updatedStamp(served)) return false;
  void sendCard(cached);
  return true;
}

// ---- stamps ----------------------------------------------------------------------------------

export const STAMPS_SHOWN = 3;

/** The stamps a card shows: the chosen ones (or any there are), else the first three communities. */
export function shownStamps(member: MemberProfile): string[] {
  const stamps = member.stamps ?? [];
  if (member.stampsChosen || stamps.length) return stamps.slice(0, STAMPS_SHOWN);
  return (member.communities ?? []).slice(0, STAMPS_SHOWN);
}

/** The groups that could go on the card: community names and active groups, once each, not there yet. */
export function stampChoices(member: MemberProfile, activeGroups: readonly string[]): string[] {
  const shown = new Set(shownStamps(member).map((s) => s.toLowerCase()));
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of [...(member.communities ?? []), ...activeGroups]) {
    const name = raw.trim();
    const key = name.toLowerCase();
    if (!name || seen.has(key) || shown.has(key)) continue;
    seen.add(key);
    out.push(name);
  }
  return out;
}

/** The stamps after adding `name`; null when it is there already (any case) or the card is full. */
export function withStamp(member: MemberProfile, name: string): string[] | null {
  const shown = shownStamps(member);
  const trimmed = name.trim();
  if (!trimmed || shown.length >= STAMPS_SHOWN) return null;
  if (shown.some((s) => s.toLowerCase() === trimmed.toLowerCase())) return null;
  return [...shown, trimmed];
}

export const withoutStamp = (member: MemberProfile, name: string): string[] =>
  shownStamps(member).filter((s) => s !== name);
