/**
 * The handle field's rules: what typing leaves in it, and what is wrong with a handle before any
 * service check.
 */

export const HANDLE_MAX = 30;
/** The wait after the last change before a handle is checked with the service. */
export const HANDLE_CHECK_MS = 400;

/** A leading "@" removed, lower case, only a–z, 0–9 and "_", at most 30 characters. */
export function normaliseHandle(typed: string): string {
  return typed
    .replace(/^@+/, "")
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, "")
    .slice(0, HANDLE_MAX);
}

/** Why a handle cannot be used, before asking the service; null when it may be checked. */
export function handleProblem(handle: string): string | null {
  if (handle.length < 3) return "Usernames are at least 3 characters.";
  if (handle.startsWith("_")) return "Usernames cannot start with an underscore.";
  return null;
}
