/**
 * Around a group app: its history of versions, the services it reaches and what they need from
 * the member, the capabilities an owner allows and the actions the app proposes. The requests,
 * and the words the room shows for each state.
 */
import { apiPath } from "../core/api";
import { communityRequest } from "../communities/request";

export interface AppVersionEntry {
  version: number;
  summary: string;
  requested_by: string | null;
  created_at: string;
}

export interface AppConnection {
  name: string;
  label: string;
  service: string;
  as: "viewer" | "group" | "lent";
  via: string;
  ready: boolean;
  yours: boolean;
  lent_by: { id: string; name: string } | null;
  /** The member asked to lend theirs, when one is. */
  asks: string | null;
  accounts?: unknown[];
}

export interface AppCapability {
  id: string;
  label: string;
  approved: boolean;
}

export interface AppProposal {
  id: string;
  label: string;
  tier: "ask" | "ask_twice";
  confirmed_once: boolean;
  action: string | null;
  inputs: Record<string, unknown>;
  connection: string | null;
  voice: string;
}

const base = (communityId: string, channelId: string) => apiPath`/api/communities/${communityId}/channels/${channelId}`;
const list = <T>(answer: unknown): T[] => (Array.isArray(answer) ? (answer as T[]) : []);

export const appVersions = async (communityId: string, channelId: string) =>
  list<AppVersionEntry>(await communityRequest(`${base(communityId, channelId)}/app/versions`));

export const restoreAppVersion = (communityId: string, channelId: string, version: number) =>
  communityRequest(`${base(communityId, channelId)}/app/versions/${apiPath`${String(version)}`}/restore`, {
    method: "POST",
  });

export const appConnections = async (communityId: string, channelId: string) =>
  list<AppConnection>(await communityRequest(`${base(communityId, channelId)}/app/connections`));

/** Sets (a text) or removes (null) the key a connection uses. */
export const setConnectionKey = (communityId: string, channelId: string, name: string, key: string | null) =>
  communityRequest(`${base(communityId, channelId)}/app/connections/${apiPath`${name}`}/key`, {
    method: key === null ? "DELETE" : "PUT",
    ...(key === null ? {} : { json: { key } }),
  });

export const allowConnectionChanges = (communityId: string, channelId: string, name: string) =>
  communityRequest(`${base(communityId, channelId)}/app/connections/${apiPath`${name}`}/allow-changes`, {
    method: "POST",
  });

export const appCapabilities = async (communityId: string, channelId: string) =>
  list<AppCapability>(await communityRequest(`${base(communityId, channelId)}/app/capabilities`));

export const approveCapabilities = async (communityId: string, channelId: string) =>
  list<AppCapability>(
    await communityRequest(`${base(communityId, channelId)}/app/capabilities/approve`, { method: "POST" }),
  );

export const appProposals = async (communityId: string, channelId: string) =>
  list<AppProposal>(await communityRequest(`${base(communityId, channelId)}/app/proposals`));

export const decideProposal = (
  communityId: string,
  channelId: string,
  id: string,
  decision: { approve: boolean; confirm: boolean },
) =>
  communityRequest<{ status?: string; failure?: string }>(
    `${base(communityId, channelId)}/app/proposals/${apiPath`${id}`}/decide`,
    { method: "POST", json: decision },
  );

/** "Always allow": a grant for the proposal's inputs, for the group when the group proposes it. */
export const grantProposal = (communityId: string, channelId: string, p: AppProposal) =>
  communityRequest(`${base(communityId, channelId)}/app/grants`, {
    method: "POST",
    json: { connection: p.connection, action: p.action, targets: p.inputs, for_group: p.voice === "group" },
  });

// --- words ---------------------------------------------------------------------------------------

export const HISTORY_FAILED = "Couldn't load the history.";
export const RESTORE_FAILED = "Couldn't go back. Try again.";
export const ALLOW_FAILED = "Couldn't allow that. Try again.";

/** A version's line under its summary: who asked for it and when. */
export const versionSummary = (v: AppVersionEntry) => v.summary.trim() || "A change";

/** How a service the app reaches stands, in the history's "Services it reaches". */
export function connectionLine(c: AppConnection): string {
  if (c.as === "viewer") return c.ready ? "Reads as you" : "Reads as whoever looks; not connected for you";
  if (c.as === "group") return c.ready ? "Uses the group's key" : "Needs the group's key";
  if (c.yours) return "You lent yours";
  return c.lent_by ? `${c.lent_by.name} lent theirs` : "Needs a member to lend theirs";
}

export type ConnectionAsk =
  | "connect-account"
  | "add-own-key"
  | "add-group-key"
  | "wait-for-owner"
  | "wait-for-lend"
  | "wait-for-lender"
  | "connect-to-lend"
  | "lend";

/** What a connection that is not ready asks of this member; null once it is ready. */
export function connectionAsk(c: AppConnection, viewerId: string, manages: boolean): ConnectionAsk | null {
  if (c.ready) return null;
  if (c.as === "viewer") return c.via === "composio" ? "connect-account" : "add-own-key";
  if (c.as === "group") return manages ? "add-group-key" : "wait-for-owner";
  if (c.lent_by) return "wait-for-lend";
  if (c.asks && c.asks !== viewerId) return "wait-for-lender";
  return c.via === "composio" && !(c.accounts && c.accounts.length) ? "connect-to-lend" : "lend";
}

/** The room bar's sentence for an ask; `lender` names the member asked to lend. */
export function connectionAskText(
  ask: ConnectionAsk,
  app: string,
  c: AppConnection,
  viewerId: string,
  lender: string,
): string {
  const mine = c.asks === viewerId;
  switch (ask) {
    case "connect-account":
      return `${app} reads your ${c.service}. Connect it to use this part.`;
    case "add-own-key":
      return `${app} reads ${c.service} with your own key. Paste it to use this part.`;
    case "lend":
      return mine
        ? `${app} needs your ${c.service}. Lend it, on your terms, and the group can use it here.`
        : `${app} needs someone's ${c.service}. Lend yours, on your terms, and the group can use it here.`;
    case "connect-to-lend":
      return mine
        ? `${app} needs your ${c.service}. Connect it, then lend it here.`
        : `${app} needs someone's ${c.service}. Connect yours to lend it here.`;
    case "add-group-key":
      return `${app} reads ${c.service} with a key for the group. Paste one to turn this part on.`;
    case "wait-for-owner":
      return `${app} waits for an owner to add the group's ${c.service} key.`;
    case "wait-for-lend":
      return `The ${c.service} lent to ${app} isn't available right now.`;
    case "wait-for-lender":
      return `${app} waits for ${lender} to lend their ${c.service}.`;
  }
}

export const consentText = (app: string, service: string) => `${app} wants to make changes in your ${service}.`;

/** The words of a decision the service reports as failed, or null when it went through. */
export const decisionFailure = (reply: { status?: string; failure?: string } | undefined) =>
  reply?.status === "failed" ? `That didn't go through: ${reply.failure?.trim() || "the service refused it."}` : null;

// --- the code tool -------------------------------------------------------------------------------

export interface AppSource {
  version: number;
  files: Record<string, string>;
  source: Record<string, string>;
}

export const CODE_UNREADABLE = "Couldn't read the code.";
export const CODE_SAVE_FAILED = "Couldn't save that. Try again.";

export async function appCode(communityId: string, channelId: string): Promise<AppSource> {
  const a = (await communityRequest<Record<string, unknown>>(`${base(communityId, channelId)}/app/code`)) ?? {};
  const texts = (v: unknown) =>
    Object.fromEntries(
      Object.entries(v && typeof v === "object" ? v : {}).filter(
        (e): e is [string, string] => typeof e[1] === "string",
      ),
    );
  if (typeof a.version !== "number") throw new Error(CODE_UNREADABLE);
  return { version: a.version, files: texts(a.files), source: texts(a.source) };
}

export const saveAppCode = (
  communityId: string,
  channelId: string,
  body: { files: Record<string, string>; based_on: number; summary: string },
) => communityRequest(`${base(communityId, channelId)}/app/code`, { method: "POST", json: body });

/** The code tool's list: editable files, then the read-only source, each sorted, "app.js" first. */
export function codeFileList(code: AppSource): Array<{ name: string; readOnly: boolean }> {
  const sorted = (names: string[]) =>
    names.sort((a, b) => (a === "app.js" ? -1 : b === "app.js" ? 1 : a < b ? -1 : a > b ? 1 : 0));
  return [
    ...sorted(Object.keys(code.files)).map((name) => ({ name, readOnly: false })),
    ...sorted(Object.keys(code.source)).map((name) => ({ name, readOnly: true })),
  ];
}

/** A file's language by its extension. */
export function codeLanguage(name: string): string {
  const ext = name.includes(".") ? name.slice(name.lastIndexOf(".")).toLowerCase() : "";
  const byExt: Record<string, string> = {
    ".py": "python",
    ".json": "json",
    ".css": "css",
    ".html": "html",
    ".tsx": "tsx",
    ".ts": "typescript",
    ".jsx": "jsx",
  };
  return byExt[ext] ?? "javascript";
}

// --- who can change it ---------------------------------------------------------------------------

export type EditAccess = "maker" | "people" | "anyone";
export const PICK_SOMEONE = "Pick at least one person.";
export const EDITORS_FAILED = "That didn't save. Try again.";

export const setAppEditors = (communityId: string, channelId: string, access: EditAccess, editorIds: string[]) =>
  communityRequest(`${base(communityId, channelId)}/app/editors`, {
    method: "PUT",
    json: { access, editor_ids: editorIds },
  });

/** The choices' words, for the maker or for the owners and admins who see them. */
export const editAccessLabel = (access: EditAccess, isMaker: boolean) =>
  access === "maker"
    ? isMaker
      ? "Only you"
      : "Owners and admins"
    : access === "people"
      ? isMaker
        ? "You and people you pick"
        : "And people you pick"
      : "Anyone in the group";

/** Whether a member may change the app: its maker, owners and admins, and the editors it names. */
export function mayChangeApp(channel: Record<string, unknown>, viewerId: string, role: string): boolean {
  if (!viewerId) return false;
  if (channel.created_by === viewerId || role === "owner" || role === "admin") return true;
  if (channel.edit_access === "anyone") return true;
  return channel.edit_access === "people" && Array.isArray(channel.editor_ids) && channel.editor_ids.includes(viewerId);
}
