/**
 * The account calls of the admin console (`/api/admin/users`, `/api/admin/impersonation`). Every
 * id in a request path goes through `apiPath`; calls throw `ApiError` on a non-2xx answer.
 */
import { apiJson, apiPath } from "../core/api";
import { isDesktopShell } from "../core/bridge";
import { getStoredSessionToken, setStoredSessionToken } from "../core/token-store";
import { handTokenToShell } from "../session/native-token";
import { readToken, readUsers, type UserRow } from "./records";
import { readSettings, type SettingValue } from "./settings";

export async function listUsers(signal?: AbortSignal): Promise<UserRow[]> {
  return readUsers(await apiJson("/api/admin/users", { signal }));
}

const send = async (path: string, method: string, json?: unknown): Promise<void> => {
  await apiJson(path, json === undefined ? { method } : { method, json });
};

export const archiveUser = (id: string) => send(apiPath`/api/admin/users/${id}/archive`, "POST");
export const restoreUser = (id: string) => send(apiPath`/api/admin/users/${id}/unarchive`, "POST");
export const deleteUser = (id: string) => send(apiPath`/api/admin/users/${id}`, "DELETE");
export const startBirthdayMode = (id: string, birthday: string) =>
  send(apiPath`/api/admin/users/${id}/birthday-mode`, "POST", { birthday });
export const endBirthdayMode = (id: string) => send(apiPath`/api/admin/users/${id}/birthday-mode`, "DELETE");

/**
 * Takes the session token an impersonation start or stop answered: it replaces the page's stored
 * token when one is stored, and in the desktop shell it also becomes the shell's session cookie,
 * so a later 401 that lifts the shell's token finds this session and not the one before it.
 */
export async function switchSessionToken(token: string): Promise<void> {
  if (getStoredSessionToken()) setStoredSessionToken(token);
  if (isDesktopShell()) await handTokenToShell(token);
}

/** Starts acting as another user, then starts the application again at "/". */
export async function startImpersonation(id: string): Promise<void> {
  const answer = await apiJson(apiPath`/api/admin/impersonation/${id}/start`, { method: "POST" });
  await switchSessionToken(readToken(answer));
  window.location.assign("/");
}

/** Gives the admin their own session back, then starts the application again at "/". */
export async function stopImpersonation(): Promise<void> {
  const answer = await apiJson("/api/admin/impersonation/stop", { method: "POST" });
  await switchSessionToken(readToken(answer));
  window.location.assign("/");
}

export async function listSettings(signal?: AbortSignal) {
  return readSettings(await apiJson("/api/admin/settings", { signal }));
}

/** Saves a setting; `version` is the stored one (0 when none), so a concurrent save fails. */
export const saveSetting = (key: string, value: SettingValue, version: number) =>
  send(apiPath`/api/admin/settings/${key}`, "PUT", { value, version });

/** Puts a setting back to its default, under the same version rule as a save. */
export const resetSetting = (key: string, version: number) =>
  send(apiPath`/api/admin/settings/${key}`, "DELETE", { version });
