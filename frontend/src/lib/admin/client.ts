/**
 * The account calls of the admin console (`/api/admin/users`, `/api/admin/impersonation`). Every
 * id in a request path goes through `apiPath`; calls throw `ApiError` on a non-2xx answer.
 */
import { apiJson, apiPath } from "../core/api";
import { isDesktopShell } from "../core/bridge";
import { getStoredSessionToken, setStoredSessionToken } from "../core/token-store";
import { handTokenToShell } from "../session/native-token";
import { isRecord } from "../shared/json-record";
import { inBatches, mergeAddAnswers, type AddMembersResult } from "./batches";
import { readCreatedCodes, readEmailResult, readInviteList } from "./invites";
import { listUnder, readToken, readUsers, type UserRow } from "./records";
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

export async function listInvites(signal?: AbortSignal) {
  return readInviteList(await apiJson("/api/admin/invites", { signal }));
}

/** The groups the composer offers; a failed read offers none. */
export async function listInviteGroups(signal?: AbortSignal): Promise<Array<{ id: string; name: string }>> {
  try {
    const answer = await apiJson("/api/admin/invites/communities", { signal });
    return listUnder(answer, "communities").flatMap((g) =>
      isRecord(g) && g.id !== undefined && typeof g.name === "string" ? [{ id: String(g.id), name: g.name }] : [],
    );
  } catch {
    return [];
  }
}

/** A body without its empty parts: no empty texts, no nulls. */
const withoutEmpty = (body: Record<string, unknown>) =>
  Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined && v !== null && v !== ""));

export const sendInviteEmails = async (body: Record<string, unknown>) =>
  readEmailResult(await apiJson("/api/admin/invites/email", { method: "POST", json: withoutEmpty(body) }));

export const mintInvites = async (body: Record<string, unknown>) =>
  readCreatedCodes(await apiJson("/api/admin/invites/mint", { method: "POST", json: withoutEmpty(body) }));

export async function mintReusableInvite(body: Record<string, unknown>): Promise<Record<string, unknown>> {
  const answer = await apiJson("/api/admin/invites/reusable", { method: "POST", json: withoutEmpty(body) });
  const first = listUnder(answer, "created")[0];
  if (!isRecord(first)) throw new Error("The service answered no created code");
  return first;
}

export const revokeInvite = (id: string) => send(apiPath`/api/admin/invites/${id}/revoke`, "POST");

export async function mergeInviteLabels(sources: string[], target: string): Promise<number> {
  const answer = await apiJson("/api/admin/invites/labels/merge", { method: "POST", json: { sources, target } });
  return isRecord(answer) && typeof answer.updated === "number" ? answer.updated : 0;
}

export interface AdminGroup {
  id: string;
  name: string;
  member_count: number;
}

export async function listAdminGroups(signal?: AbortSignal): Promise<AdminGroup[]> {
  const answer = await apiJson("/api/admin/communities", { signal });
  return listUnder(answer, "communities").flatMap((g) =>
    isRecord(g) && g.id !== undefined && typeof g.name === "string"
      ? [{ id: String(g.id), name: g.name, member_count: typeof g.member_count === "number" ? g.member_count : 0 }]
      : [],
  );
}

/** Adds accounts to a group, at most 500 ids a request, one request after another; the counts merged. */
export async function addGroupMembers(groupId: string, userIds: readonly string[]): Promise<AddMembersResult> {
  const answers: unknown[] = [];
  for (const batch of inBatches(userIds))
    answers.push(
      await apiJson(apiPath`/api/admin/communities/${groupId}/members`, { method: "POST", json: { user_ids: batch } }),
    );
  return mergeAddAnswers(answers);
}
