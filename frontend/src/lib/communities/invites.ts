/**
 * Joining a group by its invites: the personal invite an address carries, the preview of an
 * invite code, and redeeming a code once per code however often a screen asks.
 */
import { apiPath } from "../core/api";
import { isRecord as isJsonRecord } from "../shared/json-record";
import { joinByCode } from "./client";
import { communityRequest } from "./request";

/** The query keys a personal invite address loses once its token is taken. */
export const INVITE_ADDRESS_KEYS = ["community_invite", "auth", "user_id", "session_token"] as const;

/**
 * The personal invite token of an address and the address without it (and without the sign-in
 * return's keys, which the session has read by the time a signed-in screen looks). Null when the
 * address carries no invite.
 */
export function takeInviteFromAddress(href: string): { token: string; address: string } | null {
  const url = new URL(href);
  const token = url.searchParams.get("community_invite");
  if (!token) return null;
  for (const key of INVITE_ADDRESS_KEYS) url.searchParams.delete(key);
  const search = url.searchParams.toString();
  return { token, address: `${url.pathname}${search ? `?${search}` : ""}${url.hash}` };
}

export const NO_DESCRIPTION = "A small learning group on Orrivale.";
export const INVALID_INVITE = "This invite link is invalid or has expired.";

export const membersText = (count: number) => `${count} ${count === 1 ? "member" : "members"}`;

/** "3 members · Started by Ana", or the count alone without a creator's name. */
export function inviteCountLine(count: number, creator: string | null): string {
  return creator ? `${membersText(count)} · Started by ${creator}` : membersText(count);
}

export interface InvitePreview {
  id: string;
  name: string;
  description: string;
  memberCount: number;
  creator: string | null;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const nameOf = (person: unknown) =>
  isJsonRecord(person) ? text(person.display_name) || text(person.name) || text(person.username) || null : null;

/** The group a personal invite leads to; throws the invalid-invite text when there is none. */
export async function loadInvitePreview(token: string): Promise<InvitePreview> {
  const answer = await communityRequest(apiPath`/api/communities/invites/${token}`);
  const c = isJsonRecord(answer) ? answer.community : null;
  if (!isJsonRecord(c) || typeof c.id !== "string" || typeof c.name !== "string") throw new Error(INVALID_INVITE);
  return {
    id: c.id,
    name: c.name,
    description: text(c.description),
    memberCount: typeof c.member_count === "number" ? c.member_count : 0,
    creator: nameOf(c.creator),
  };
}

export interface PosterImage {
  url: string;
  paper: string | null;
  ink: string | null;
  accent: string | null;
}

/** What an invite code shows a visitor: the group with its poster and card settings. */
export interface CodePreview {
  id: string;
  name: string;
  description: string;
  memberCount: number;
  memberFaces: string[];
  invitedBy: string | null;
  iconUrl: string | null;
  bannerUrl: string | null;
  poster: string | null;
  posterImage: PosterImage | null;
  posterLogo: string | null;
  posterWords: { title: string; kicker: string } | null;
  card: Record<string, unknown> | null;
}

const maybe = (value: unknown) => (typeof value === "string" && value ? value : null);

/** Reads a code preview's `community`; null when the code leads to no group. */
export function readCodePreview(value: unknown): CodePreview | null {
  if (!isJsonRecord(value) || typeof value.id !== "string" || typeof value.name !== "string") return null;
  const image = isJsonRecord(value.poster_image) && maybe(value.poster_image.url) ? value.poster_image : null;
  const words = isJsonRecord(value.poster_words) ? value.poster_words : null;
  return {
    id: value.id,
    name: value.name,
    description: text(value.description),
    memberCount: typeof value.member_count === "number" ? value.member_count : 0,
    memberFaces: Array.isArray(value.member_faces)
      ? value.member_faces.filter((f): f is string => typeof f === "string" && !!f)
      : [],
    invitedBy: typeof value.invited_by === "string" ? value.invited_by || null : nameOf(value.invited_by),
    iconUrl: maybe(value.icon_url),
    bannerUrl: maybe(value.banner_url),
    poster: maybe(value.poster),
    posterImage: image
      ? { url: String(image.url), paper: maybe(image.paper), ink: maybe(image.ink), accent: maybe(image.accent) }
      : null,
    posterLogo: maybe(value.poster_logo),
    posterWords: words ? { title: text(words.title), kicker: text(words.kicker) } : null,
    card: isJsonRecord(value.card) ? value.card : null,
  };
}

/** The group an invite code leads to, or null. */
export async function loadCodePreview(code: string, signal?: AbortSignal): Promise<CodePreview | null> {
  const answer = await communityRequest(apiPath`/api/invites/${code}/community`, { signal });
  return readCodePreview(isJsonRecord(answer) ? answer.community : null);
}

const joins = new Map<string, Promise<string | null>>();

/**
 * Redeems a code: the group's id, or null when it names none. A second call for the same code
 * while the first runs, or after it succeeded, gets the same promise (a screen mounted twice
 * sends one request); a failed one is forgotten so it can be tried again.
 */
export function joinCodeOnce(code: string, join: typeof joinByCode = joinByCode): Promise<string | null> {
  let pending = joins.get(code);
  if (!pending) {
    pending = join(code).then(
      (answer) => (typeof answer.community_id === "string" && answer.community_id ? answer.community_id : null),
      (error: unknown) => {
        joins.delete(code);
        throw error;
      },
    );
    joins.set(code, pending);
  }
  return pending;
}

const previews = new Map<string, Promise<CodePreview | null>>();

/**
 * The code's preview, asked once per page: the gate starts it while the page boots and the
 * invite page takes the same answer. A failed one is asked again next time.
 */
export function codePreviewOnce(code: string): Promise<CodePreview | null> {
  let pending = previews.get(code);
  if (!pending) {
    pending = loadCodePreview(code).catch((error: unknown) => {
      previews.delete(code);
      throw error;
    });
    previews.set(code, pending);
  }
  return pending;
}
