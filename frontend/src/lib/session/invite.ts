/** The service's invite gate and invite codes. */
import { apiFetch } from "../core/api";
import { readErrorBody } from "./service-errors";

const USED_CODE_DETAIL = "Invalid or already used access code";

export async function loadGateStatus(): Promise<{ enabled: boolean }> {
  const response = await apiFetch("/api/auth/gate-status", { redirectOn401: false });
  if (!response.ok) throw new Error("Could not load access settings");
  const body = ((await response.json()) ?? {}) as { enabled?: boolean };
  return { enabled: !!body.enabled };
}

async function postCode(path: string, code: string, usedCodeText: string): Promise<unknown> {
  const response = await apiFetch(path, { method: "POST", json: { code }, redirectOn401: false });
  if (response.ok) return response.json();
  if (response.status !== 401) throw new Error("Could not verify access code");
  const { detail } = await readErrorBody(response);
  if (typeof detail === "string" && detail && detail !== USED_CODE_DETAIL) throw new Error(detail);
  throw new Error(usedCodeText);
}

export const preflightAccessCode = (code: string) =>
  postCode("/api/auth/access-code/preflight", code, "Enter a valid unused invite code to create an account.");

export const redeemAccessCode = (code: string) => postCode("/api/auth/access-code", code, USED_CODE_DETAIL);

/** The invite code an address carries: the `i` query parameter or a "/join/" path. */
export function inviteCodeOf(loc: { pathname: string; search: string }): string | null {
  const fromQuery = new URLSearchParams(loc.search).get("i");
  if (fromQuery) return fromQuery;
  const join = /^\/join\/([^/]+)/.exec(loc.pathname);
  if (!join) return null;
  try {
    return decodeURIComponent(join[1]!);
  } catch {
    return null;
  }
}
