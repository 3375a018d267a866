/**
 * The group a link in a message names, when the link is on the service's own web hosts or this
 * page's origin: a personal invite (`community_invite` in the query), an invite code ("/join/" and
 * the code, compared upper-cased) or a community ("/social/" and its id, a UUID, lower-cased).
 * Trailing punctuation is not part of a link.
 */
import { appOrigin } from "../core/config";
import { blankCode } from "../shared/code-regions";

export type GroupLink =
  { kind: "invite"; token: string } | { kind: "code"; code: string } | { kind: "community"; id: string };

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const TRAILING = /[.,;:!?)]+$/;

export function ownOrigins(): string[] {
  const origins = [appOrigin];
  if (typeof window !== "undefined" && !origins.includes(window.location.origin)) origins.push(window.location.origin);
  return origins;
}

export function groupLinkOf(raw: string, origins: readonly string[] = ownOrigins()): GroupLink | null {
  let url: URL;
  try {
    url = new URL(raw.replace(TRAILING, ""), origins[0] ?? appOrigin);
  } catch {
    return null;
  }
  if (!origins.includes(url.origin)) return null;
  const invite = url.searchParams.get("community_invite");
  if (invite) return { kind: "invite", token: invite };
  const join = /^\/join\/([^/]+)\/?$/.exec(url.pathname);
  if (join) {
    try {
      return { kind: "code", code: decodeURIComponent(join[1]!).toUpperCase() };
    } catch {
      return null;
    }
  }
  const social = /^\/social\/([^/]+)\/?$/.exec(url.pathname);
  if (social && UUID.test(social[1]!)) return { kind: "community", id: social[1]!.toLowerCase() };
  return null;
}

export const groupLinkKey = (link: GroupLink): string =>
  link.kind === "invite" ? `invite:${link.token}` : link.kind === "code" ? `code:${link.code}` : `community:${link.id}`;

/** Addresses as they stand in message text: full web addresses, and bare "/social/" and "/join/" paths. */
const URL_IN_TEXT = /(?:https?:\/\/[^\s<>()[\]`"']+|(?<![\w/])\/(?:social|join)\/[^\s<>()[\]`"']+)/g;
const MAX_GROUP_LINKS = 3;

/** The distinct group links in a message's text, outside code, at most three. */
export function groupLinksIn(markdown: string, origins?: readonly string[]): GroupLink[] {
  const found = new Map<string, GroupLink>();
  for (const match of blankCode(markdown).matchAll(URL_IN_TEXT)) {
    const link = groupLinkOf(match[0], origins);
    if (link && found.size < MAX_GROUP_LINKS) found.set(groupLinkKey(link), link);
  }
  return [...found.values()];
}
