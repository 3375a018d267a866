/**
 * The refresh-after-gap rule the feature stores share. After the event stream reconnects, its
 * `sse:connected` event says which data scopes changed during the gap: null or absent when that is
 * not known (refresh), an empty list when nothing changed (do not), else a list of scope texts
 * such as "dm:c1" or "community:g1:emojis".
 */

/**
 * Whether a wanted scope matches a changed one: split at ":", every part of the wanted scope has a
 * part at the same place in the changed scope, equal to it or with either being "*". So "dm"
 * matches "dm:c1", and "community:*:emojis" matches the emoji scope of any community.
 */
export function scopeMatches(wanted: string, changed: string): boolean {
  const want = wanted.split(":");
  const got = changed.split(":");
  if (want.length > got.length) return false;
  return want.every((part, i) => part === "*" || got[i] === "*" || part === got[i]);
}

/** Whether a listener of these scopes refreshes for a `sse:connected` event's `changed` field. */
export function shouldRefreshAfterGap(
  changed: readonly string[] | null | undefined,
  scopes: readonly string[],
): boolean {
  if (changed === null || changed === undefined) return true;
  return changed.some((c) => scopes.some((s) => scopeMatches(s, c)));
}

/** Reads `changed` from the detail of a `sse:connected` window event (none = not known). */
export function changedScopesOf(event: Event): string[] | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (!detail || typeof detail !== "object") return null;
  const changed = (detail as { changed?: unknown }).changed;
  return Array.isArray(changed) ? changed.filter((c): c is string => typeof c === "string") : null;
}
