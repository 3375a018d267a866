/**
 * Saved sign-ins: the logins the assistant may use on websites for the user (or for a group's
 * coach). This module is the whole interface the screens use: the records as they arrive, the
 * three service calls, the rows a list shows and every text of a row.
 *
 * A password passes through `saveSignIn` once, straight into the request body; nothing here keeps,
 * logs or returns it, and the service's entries never carry one.
 */
import { apiFetch, apiJson, apiPath, ApiError } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { runtimeConfigValue } from "../core/runtime-config";
import { listIn, objectOf, oneOf, optionalText, text } from "./fields";

export type CodeMethod = "text" | "authenticator";
/** Whose logins a list holds: the user's own, or a group's coach's. */
export type SignInOwner = "self" | "coach";
export type SiteId = "x" | "linkedin" | "web";

export interface SavedSignIn {
  host: string;
  label: string;
  login: string;
  status: string | null;
  code_method: CodeMethod;
  last_used_at: string | null;
  last_result: string | null;
}

export interface SignIns {
  /** Whether the service runs the vault at all (the Settings card is hidden when it does not). */
  available: boolean;
  entries: SavedSignIn[];
}

/** What the form sends. The password is the one field that is never trimmed. */
export interface SignInDraft {
  website: string;
  login: string;
  password: string;
  code_method: CodeMethod;
  authenticator_key: string;
}

export interface SuggestedSite {
  id: Exclude<SiteId, "web">;
  label: string;
  host: string;
}

/** The suggested sites, keyed by the bare host name of their public web site (a deployment setting). */
export const SUGGESTED_SITES: readonly SuggestedSite[] = [
  { id: "x", label: "X", host: runtimeConfigValue("VITE_SIGN_IN_X_HOST")?.trim() || "x.com" },
  {
    id: "linkedin",
    label: "LinkedIn",
    host: runtimeConfigValue("VITE_SIGN_IN_LINKEDIN_HOST")?.trim() || "linkedin.com",
  },
];

export function siteIdOf(host: string): SiteId {
  return SUGGESTED_SITES.find((site) => site.host === host)?.id ?? "web";
}

export function hostOfSite(id: SiteId): string | null {
  return SUGGESTED_SITES.find((site) => site.id === id)?.host ?? null;
}

// Records.

const METHODS = ["text", "authenticator"] as const;

export function readSignIn(value: unknown): SavedSignIn {
  const what = "saved sign-in";
  const r = objectOf(value, what);
  return {
    host: text(r, "host", what),
    label: optionalText(r, "label", what) ?? text(r, "host", what),
    login: optionalText(r, "login", what) ?? "",
    status: optionalText(r, "status", what),
    code_method: oneOf(optionalText(r, "code_method", what), METHODS, "text") ?? "text",
    last_used_at: optionalText(r, "last_used_at", what),
    last_result: optionalText(r, "last_result", what),
  };
}

export function readSignIns(answer: unknown): SignIns {
  const r = objectOf(answer, "saved sign-ins");
  const available = r.available;
  if (available !== undefined && typeof available !== "boolean")
    throw new Error("saved sign-ins: available is not true or false");
  return {
    available: available !== false,
    entries: sortByHost(listIn(r, "entries", "saved sign-ins").map(readSignIn)),
  };
}

// Calls.

/** Where a list of sign-ins lives: the user's own, or a group's coach's. */
export const OWN_SIGN_INS = "/api/sign-ins";
export const coachSignInsBase = (communityId: string) => apiPath`/api/communities/${communityId}/coach/sign-ins`;

export async function loadSignIns(base: string = OWN_SIGN_INS): Promise<SignIns> {
  return readSignIns(await apiJson<unknown>(base));
}

/** Saves (or replaces) the login of one website; the answer is the stored entry, without the password. */
export async function saveSignIn(draft: SignInDraft, base: string = OWN_SIGN_INS): Promise<SavedSignIn> {
  const authenticator = draft.code_method === "authenticator";
  const answer = await apiJson<unknown>(base, {
    method: "PUT",
    json: {
      website: draft.website.trim(),
      login: draft.login.trim(),
      password: draft.password,
      code_method: draft.code_method,
      authenticator_key: authenticator ? draft.authenticator_key.trim() : null,
    },
  });
  return readSignIn(answer);
}

export async function removeSignIn(host: string, base: string = OWN_SIGN_INS): Promise<void> {
  const response = await apiFetch(`${base}/${apiPath`${host}`}`, { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

/** Whether the form holds everything a save needs. */
export function draftComplete(draft: SignInDraft): boolean {
  if (!draft.website.trim() || !draft.login.trim() || !draft.password) return false;
  return draft.code_method !== "authenticator" || draft.authenticator_key.trim() !== "";
}

// The list.

const sortByHost = (entries: SavedSignIn[]) => [...entries].sort((a, b) => a.host.localeCompare(b.host));

/** The entries after a save: the entry of that host replaced (or added), sorted by host. */
export function withEntry(entries: readonly SavedSignIn[], entry: SavedSignIn): SavedSignIn[] {
  return sortByHost([...entries.filter((e) => e.host !== entry.host), entry]);
}

export function withoutHost(entries: readonly SavedSignIn[], host: string): SavedSignIn[] {
  return entries.filter((e) => e.host !== host);
}

export interface SignInRow {
  host: string;
  site: SiteId;
  label: string;
  entry: SavedSignIn | null;
}

/**
 * The suggested sites first, each with its saved entry if there is one, then the entries of every
 * other host; `onlyHost` keeps the row of that one host.
 */
export function signInRows(entries: readonly SavedSignIn[], onlyHost: string | null = null): SignInRow[] {
  const suggested = SUGGESTED_SITES.map((site) => ({
    host: site.host,
    site: site.id,
    label: site.label,
    entry: entries.find((e) => e.host === site.host) ?? null,
  }));
  const others = entries
    .filter((e) => siteIdOf(e.host) === "web")
    .map((e) => ({ host: e.host, site: "web" as const, label: e.label, entry: e }));
  const rows: SignInRow[] = [...suggested, ...others];
  return onlyHost === null ? rows : rows.filter((row) => row.host === onlyHost);
}

// Texts.

/** The row's name: the login (with " on " + the site when they differ), or the site alone. */
export function rowTitle(row: SignInRow): string {
  if (!row.entry?.login) return row.label;
  return row.entry.login === row.label ? row.label : `${row.entry.login} on ${row.label}`;
}

export function needsAttention(row: SignInRow): boolean {
  return row.entry?.status === "needs_attention";
}

const METHOD_TEXT: Record<SignInOwner, Record<CodeMethod, string>> = {
  self: { text: "Codes by text", authenticator: "Codes from your authenticator app" },
  coach: { text: "Stops at a texted code", authenticator: "Makes its own codes" },
};

const DAY_MS = 86_400_000;

function startOfDay(time: number): number {
  const day = new Date(time);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

/** "today", "yesterday" or days + " days ago", by calendar day. */
export function daysAgoText(at: string, now: number): string | null {
  const then = Date.parse(at);
  if (Number.isNaN(then)) return null;
  const days = Math.max(0, Math.round((startOfDay(now) - startOfDay(then)) / DAY_MS));
  return days === 0 ? "today" : days === 1 ? "yesterday" : `${days} days ago`;
}

export function statusLine(row: SignInRow, owner: SignInOwner, now: number = Date.now()): string {
  const entry = row.entry;
  if (!entry) return `I'll ask you to sign in to ${row.label} each time it's needed.`;
  if (entry.status === "needs_attention") return `${row.label} didn't accept this password. Update it.`;
  let line = METHOD_TEXT[owner][entry.code_method];
  if (entry.last_used_at && entry.last_result === "signed_in") {
    const when = daysAgoText(entry.last_used_at, now);
    if (when) line += ` · Signed in ${when}`;
  }
  return line;
}

/** The login phrase of a row in titles: "your X login" or "Coach's X login". */
export function loginPhrase(label: string, owner: SignInOwner): string {
  return owner === "coach" ? `Coach's ${label} login` : `your ${label} login`;
}

export function removeConfirmTexts(label: string, owner: SignInOwner): { title: string; body: string } {
  const after =
    owner === "coach" ? "Coach can't sign in until someone adds it again" : "I'll ask you to sign in yourself";
  return {
    title: `Remove ${loginPhrase(label, owner)}?`,
    body: `It's deleted for good. Next time a task needs ${label}, ${after}.`,
  };
}

/** The vault dialog's title: "Add …" / "Change …" + the login phrase, or "Add a website". */
export function vaultTitle(row: SignInRow | null, owner: SignInOwner): string {
  if (!row) return "Add a website";
  return `${row.entry ? "Change" : "Add"} ${loginPhrase(row.label, owner)}`;
}

export const SAVE_FAILED = "This login couldn't be saved. Try again.";
export const REMOVE_FAILED = "This login couldn't be removed. Try again.";
