/**
 * The invite ledger as the invite screen reads it: records checked at the edge, how a code and a
 * person are shown, the label usage and suggestions, the ledger's search and filters, and the
 * result lines of the composer and the bulk add.
 */
import { isRecord } from "../shared/json-record";
import type { AddMembersResult } from "./batches";
import { readCard, readPosterSettings, type InviteCard, type PosterSettings } from "./posters";
import { listUnder } from "./records";

export interface Person {
  user_id: string;
  name: string | null;
  username: string | null;
  email: string | null;
  granted_at: string | null;
}

export interface Invite {
  id: string;
  code: string;
  label: string;
  notes: string;
  assigned_email: string | null;
  community: { id: string; name: string | null } | null;
  reusable: boolean;
  max_redemptions: number | null;
  redemption_count: number;
  redeemed_by: Person | null;
  redeemed_at: string | null;
  redeemers: Person[];
  email_mismatch: boolean;
  created_at: string | null;
  created_by: Person | null;
  starts_at: string | null;
  expires_at: string | null;
  status: string;
  /** What the code's link opens on: the group's poster and its card (see `./posters`). */
  poster_settings: PosterSettings;
  card: InviteCard;
}

export interface PasswordGrant {
  user: Person;
  granted_at: string | null;
}

export interface InviteStats {
  total: number;
  redeemed: number;
  redeemed_last_7_days: number;
  password_grants: number;
  active: number;
  scheduled: number;
  expired: number;
  revoked: number;
}

export interface InviteList {
  invites: Invite[];
  password_grants: PasswordGrant[];
  stats: InviteStats;
  email_defaults: { subject: string; body: string } | null;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const opt = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function readPerson(v: unknown): Person | null {
  if (!isRecord(v)) return null;
  const id = opt(v.user_id) ?? opt(v.id);
  if (!id) return null;
  return {
    user_id: id,
    name: opt(v.name),
    username: opt(v.username),
    email: opt(v.email),
    granted_at: opt(v.granted_at),
  };
}

function readInvite(v: unknown): Invite | null {
  if (!isRecord(v)) return null;
  const id = opt(v.id) ?? (typeof v.id === "number" ? String(v.id) : null);
  if (!id || typeof v.code !== "string") return null;
  const community = isRecord(v.community)
    ? { id: str(v.community.id) || String(v.community.id ?? ""), name: opt(v.community.name) }
    : null;
  return {
    id,
    code: v.code,
    label: str(v.label),
    notes: str(v.notes),
    assigned_email: opt(v.assigned_email),
    community,
    reusable: v.reusable === true,
    max_redemptions: typeof v.max_redemptions === "number" ? v.max_redemptions : null,
    redemption_count: num(v.redemption_count),
    redeemed_by: readPerson(v.redeemed_by),
    redeemed_at: opt(v.redeemed_at),
    redeemers: Array.isArray(v.redeemers) ? v.redeemers.map(readPerson).filter((p): p is Person => p !== null) : [],
    email_mismatch: v.email_mismatch === true,
    created_at: opt(v.created_at),
    created_by: readPerson(v.created_by),
    starts_at: opt(v.starts_at),
    expires_at: opt(v.expires_at),
    status: str(v.status),
    poster_settings: readPosterSettings(v),
    card: readCard(v.card),
  };
}

export function readInviteList(answer: unknown): InviteList {
  const invites = listUnder(answer, "invites")
    .map(readInvite)
    .filter((i): i is Invite => i !== null);
  const a = answer as Record<string, unknown>;
  const grants = (Array.isArray(a.password_grants) ? a.password_grants : []).flatMap((g) => {
    const user = isRecord(g) ? readPerson(g.user) : null;
    return user && isRecord(g) ? [{ user, granted_at: opt(g.granted_at) }] : [];
  });
  const s = isRecord(a.stats) ? a.stats : {};
  const stats: InviteStats = {
    total: num(s.total),
    redeemed: num(s.redeemed),
    redeemed_last_7_days: num(s.redeemed_last_7_days),
    password_grants: num(s.password_grants),
    active: num(s.active),
    scheduled: num(s.scheduled),
    expired: num(s.expired),
    revoked: num(s.revoked),
  };
  const d = a.email_defaults;
  const email_defaults = isRecord(d) ? { subject: str(d.subject), body: str(d.body) } : null;
  return { invites, password_grants: grants, stats, email_defaults };
}

export const personName = (p: Person): string => p.name ?? p.username ?? p.email ?? p.user_id;

/** "QVR" and 12 digits or capitals show as "QVR-XXXX-XXXX-XXXX"; any other code as stored. */
export function shownCode(code: string): string {
  const m = /^QVR([0-9A-Z]{4})([0-9A-Z]{4})([0-9A-Z]{4})$/.exec(code);
  return m ? `QVR-${m[1]}-${m[2]}-${m[3]}` : code;
}

export const joinLink = (webOrigin: string, code: string): string => `${webOrigin}/join/${shownCode(code)}`;

/** The service draws each code's QR image; the stored code names it. */
export const inviteQrUrl = (backendOrigin: string, code: string): string =>
  `${backendOrigin}/api/auth/invite-qr/${encodeURIComponent(code)}.png`;

/** The accounts an invite admitted: its redeemers when reusable, else whoever redeemed it. */
export const admitted = (invite: Invite): Person[] =>
  invite.reusable ? invite.redeemers : invite.redeemed_by ? [invite.redeemed_by] : [];

export const canRevoke = (invite: Invite): boolean => invite.status === "active" || invite.status === "scheduled";

export const normaliseLabel = (label: string): string => label.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

export interface LabelUse {
  label: string;
  count: number;
}

/** Every distinct non-empty label with its invite count, most used first, then by label. */
export function labelUsage(invites: readonly Invite[]): LabelUse[] {
  const counts = new Map<string, number>();
  for (const i of invites) if (i.label) counts.set(i.label, (counts.get(i.label) ?? 0) + 1);
  return [...counts]
    .map(([label, count]) => ({ label, count }))
    .sort((a, b) => b.count - a.count || (a.label < b.label ? -1 : a.label > b.label ? 1 : 0));
}

const words = (text: string): string[] => text.toLowerCase().match(/\p{L}+|\p{N}+/gu) ?? [];

/**
 * The labels a query suggests, best first: every query word must occur in the label; an equal
 * normalised form ranks first, then a label that starts with the query, then one where every
 * query word starts a word of the label. `limit` is 8 in the label field, none in the labels panel.
 */
export function suggestLabels(usage: readonly LabelUse[], query: string, limit = 8): LabelUse[] {
  const q = words(query);
  if (!q.length) return usage.slice(0, limit);
  const nq = normaliseLabel(query);
  const ranked = usage.flatMap((use, order) => {
    const lower = use.label.toLowerCase();
    if (!q.every((w) => lower.includes(w))) return [];
    const n = normaliseLabel(use.label);
    const labelWords = words(use.label);
    const rank =
      n === nq ? 0 : n.startsWith(nq) ? 1 : q.every((w) => labelWords.some((lw) => lw.startsWith(w))) ? 2 : 3;
    return [{ use, rank, order }];
  });
  ranked.sort((a, b) => a.rank - b.rank || a.order - b.order);
  return ranked.slice(0, limit).map((r) => r.use);
}

/**
 * A label cut into runs that match a query word (case ignored) and runs that do not, for the
 * suggestions to mark the matching letters. Overlapping matches merge into one run.
 */
export function matchedRuns(label: string, query: string): Array<{ text: string; hit: boolean }> {
  const lower = label.toLowerCase();
  // A letter whose lower case is longer (İ) would shift every index after it: mark nothing then.
  if (lower.length !== label.length) return label ? [{ text: label, hit: false }] : [];
  const hit = new Array<boolean>(label.length).fill(false);
  for (const w of words(query))
    for (let at = lower.indexOf(w); at !== -1; at = lower.indexOf(w, at + 1))
      for (let k = at; k < at + w.length; k++) hit[k] = true;
  const runs: Array<{ text: string; hit: boolean }> = [];
  for (let k = 0; k < label.length; k++) {
    const last = runs.at(-1);
    if (last && last.hit === hit[k]) last.text += label[k];
    else runs.push({ text: label[k]!, hit: hit[k]! });
  }
  return runs;
}

/** Groups of two or more labels with one normalised form, the largest total first. */
export function likelyDuplicates(usage: readonly LabelUse[]): LabelUse[][] {
  const groups = new Map<string, LabelUse[]>();
  for (const use of usage) {
    const key = normaliseLabel(use.label);
    groups.set(key, [...(groups.get(key) ?? []), use]);
  }
  const total = (g: LabelUse[]) => g.reduce((n, u) => n + u.count, 0);
  return [...groups.values()].filter((g) => g.length > 1).sort((a, b) => total(b) - total(a));
}

export type LedgerStatus = "issued" | "active" | "scheduled" | "redeemed" | "expired" | "revoked" | "password";

export interface LedgerFilter {
  status: LedgerStatus;
  label: string;
  /** Local calendar days "yyyy-mm-dd", inclusive; empty for no bound. */
  from: string;
  to: string;
  search: string;
}

export type LedgerRow =
  { kind: "invite"; invite: Invite; at: string | null } | { kind: "grant"; grant: PasswordGrant; at: string | null };

/** The local calendar day of a time, as "yyyy-mm-dd". */
export function localDay(iso: string | null): string | null {
  if (!iso) return null;
  const t = new Date(iso);
  if (Number.isNaN(t.getTime())) return null;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}`;
}

function inRange(iso: string | null, from: string, to: string): boolean {
  if (!from && !to) return true;
  const d = localDay(iso);
  if (!d) return false;
  return (!from || d >= from) && (!to || d <= to);
}

const personHas = (p: Person, q: string) =>
  [p.name, p.username, p.email].some((f) => !!f && f.toLowerCase().includes(q));

function inviteMatches(invite: Invite, q: string): boolean {
  const codeQuery = q.replace(/[^a-z0-9]/g, "");
  if (codeQuery && invite.code.toLowerCase().includes(codeQuery)) return true;
  const fields = [invite.label, invite.assigned_email, invite.notes, invite.community?.name];
  if (fields.some((f) => !!f && f.toLowerCase().includes(q))) return true;
  return admitted(invite).some((p) => personHas(p, q));
}

/** The ledger's rows: invites and, on "issued" or "password" without a label, the site-password grants; newest first. */
export function ledgerRows(list: InviteList, filter: LedgerFilter): LedgerRow[] {
  const q = filter.search.trim().toLowerCase();
  const labels = new Set(list.invites.map((i) => i.label).filter(Boolean));
  const label = labels.has(filter.label) ? filter.label : "";
  const rows: LedgerRow[] = [];
  if (filter.status !== "password")
    for (const invite of list.invites) {
      if (filter.status !== "issued" && invite.status !== filter.status) continue;
      if (label && invite.label !== label) continue;
      if (!inRange(invite.created_at, filter.from, filter.to)) continue;
      if (q && !inviteMatches(invite, q)) continue;
      rows.push({ kind: "invite", invite, at: invite.created_at });
    }
  if ((filter.status === "issued" || filter.status === "password") && !label)
    for (const grant of list.password_grants) {
      if (!inRange(grant.granted_at, filter.from, filter.to)) continue;
      if (q && !("site password".includes(q) || personHas(grant.user, q))) continue;
      rows.push({ kind: "grant", grant, at: grant.granted_at });
    }
  const time = (r: LedgerRow) => (r.at ? Date.parse(r.at) || 0 : 0);
  return rows.sort((a, b) => time(b) - time(a));
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const SKIP_REASONS: Record<string, string> = {
  invalid: "not an email",
  already_invited: "already holds an active invite",
  failed: "creation failed",
};

export interface EmailResult {
  created: Array<{ id: string; assigned_email: string; code: string; email_sent: boolean }>;
  skipped: Array<{ email: string; reason: string }>;
}

export function readEmailResult(answer: unknown): EmailResult {
  const a = isRecord(answer) ? answer : {};
  const created = (Array.isArray(a.created) ? a.created : []).flatMap((c) =>
    isRecord(c) && typeof c.code === "string"
      ? [
          {
            id: String(c.id ?? c.code),
            assigned_email: str(c.assigned_email),
            code: c.code,
            email_sent: c.email_sent !== false,
          },
        ]
      : [],
  );
  const skipped = (Array.isArray(a.skipped) ? a.skipped : []).flatMap((s) =>
    isRecord(s) ? [{ email: str(s.email), reason: str(s.reason) }] : [],
  );
  return { created, skipped };
}

/** The codes a mint answered. */
export const readCreatedCodes = (answer: unknown): string[] =>
  (isRecord(answer) && Array.isArray(answer.created) ? answer.created : []).flatMap((c) =>
    isRecord(c) && typeof c.code === "string" ? [c.code] : [],
  );

export function emailResultLine(result: EmailResult): string {
  const failed = result.created.filter((c) => !c.email_sent).length;
  return `${plural(result.created.length, "invite", "invites")} sent${failed ? `, ${failed} not delivered` : ""}`;
}

export const skippedLine = (result: EmailResult): string =>
  result.skipped.map((s) => `${s.email} (${SKIP_REASONS[s.reason] ?? s.reason})`).join(", ");

export function bulkAddLine(result: AddMembersResult, groupName: string): string {
  const full = result.failed.filter((f) => f.reason === "community_full").length;
  const other = result.failed.length - full;
  let line = `Added ${result.added} to ${groupName}`;
  if (result.already_members) line += ` · ${result.already_members} already in`;
  if (full) line += ` · ${full} not added (group full)`;
  if (other) line += ` · ${other} failed`;
  return line;
}

export const PLACEHOLDERS = ["{{code}}", "{{link}}", "{{qrcode}}"];
export const hasPlaceholder = (body: string): boolean => PLACEHOLDERS.some((p) => body.includes(p));
export const MAX_RECIPIENTS = 200;

/** Local midnight of the first day and 23:59:59.999 local time of the last, as ISO texts. */
export function windowTimes(from: string, to: string): { starts_at: string; expires_at: string } {
  const [fy, fm, fd] = from.split("-").map(Number);
  const [ty, tm, td] = to.split("-").map(Number);
  return {
    starts_at: new Date(fy!, fm! - 1, fd!, 0, 0, 0, 0).toISOString(),
    expires_at: new Date(ty!, tm! - 1, td!, 23, 59, 59, 999).toISOString(),
  };
}

/** A count typed into the mint panel: unreadable is 0 (nothing can be minted), more than 200 is 200. */
export function mintCount(text: string): number {
  const n = Number(text.trim());
  if (text.trim() === "" || !Number.isFinite(n)) return 0;
  return Math.min(200, Math.max(0, Math.floor(n)));
}

/** A reusable code's account limit: unreadable or below 1 is 0 (cannot be minted), more than 10,000 is 10,000. */
export function maxAccounts(text: string): number {
  const n = Number(text.trim());
  if (text.trim() === "" || !Number.isFinite(n) || n < 1) return 0;
  return Math.min(10_000, Math.floor(n));
}
