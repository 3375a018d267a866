/**
 * The handle field's rules: what typing leaves in it, what is wrong with a handle before any
 * service check, and the check itself.
 */
import { apiFetch } from "../core/api";
import { encodePathSegment } from "../core/api-path";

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

export interface HandleCheck {
  handle: string;
  available: boolean;
  message: string;
}

/** Asks the service whether a handle is free; a failed check counts as taken. */
export async function checkHandle(handle: string): Promise<HandleCheck> {
  try {
    const answer = await apiFetch(`/api/user-profile/check-username/${encodePathSegment(handle)}`);
    if (!answer.ok) throw new Error(String(answer.status));
    const body = (await answer.json()) as { available?: unknown; message?: unknown };
    const message = typeof body.message === "string" ? body.message : "";
    return { handle, available: body.available === true, message };
  } catch {
    return { handle, available: false, message: "Error checking username" };
  }
}
