/**
 * Inline references in assistant text: the markup `[[ref:type:id|label]]` naming one of the user's
 * own objects, turned into Markdown links whose target is `orrivale-ref:type:id`, and bare in-app
 * paths turned into links to themselves. Code (fenced blocks and inline spans) is left as written.
 */
import { defaultUrlTransform } from "react-markdown";
import { mapProse, skipCodeSpan } from "../../lib/shared/code-regions";

export const REFERENCE_SCHEME = "orrivale-ref:";

interface ReferenceType {
  label: string;
  route?: (id: string) => string | null;
}

const enc = encodeURIComponent;

/** `path/checkpoint` ids: both parts present, each encoded. */
function twoPart(id: string, build: (path: string, checkpoint: string) => string): string | null {
  const slash = id.indexOf("/");
  if (slash <= 0 || slash === id.length - 1) return null;
  return build(enc(id.slice(0, slash)), enc(id.slice(slash + 1)));
}

const TYPES: Record<string, ReferenceType> = {
  path_v4: { label: "Learning path", route: (id) => `/learn/v4/${enc(id)}` },
  path_v3: { label: "Learning path", route: (id) => `/learn/${enc(id)}` },
  path_v1: { label: "Learning path", route: (id) => `/learn/${enc(id)}` },
  checkpoint_v4: { label: "Checkpoint", route: (id) => twoPart(id, (p, c) => `/learn/v4/${p}/session/${c}`) },
  checkpoint_v3: { label: "Checkpoint", route: (id) => twoPart(id, (p, c) => `/learn/${p}/checkpoint/${c}`) },
  capture: { label: "Capture", route: (id) => `/captures/${enc(id)}` },
  orrivale: { label: "Orrivale", route: (id) => `/orrivales/${enc(id)}` },
  pursuit: { label: "Pursuit", route: (id) => `/pursuits/${enc(id)}` },
  artifact: { label: "Interactive" },
  voice_session: { label: "Voice session" },
  hands_on: { label: "Do this with Pelloch" },
};

export const GENERIC_REFERENCE_LABEL = "Reference";

const RICH_TYPES = new Set(["artifact", "voice_session", "path_v4", "path_v3", "path_v1", "orrivale"]);

const MARKUP = /\[\[ref:([a-z0-9_]+):([^|\]]*)(?:\|([^\]]*))?\]\]/g;

export function isKnownReferenceType(type: string): boolean {
  return Object.hasOwn(TYPES, type);
}

export function referenceLabel(type: string): string {
  return isKnownReferenceType(type) ? TYPES[type]!.label : GENERIC_REFERENCE_LABEL;
}

/** The in-app route of a reference; null for widgets, unknown types and malformed ids. */
export function referenceRoute(type: string, id: string): string | null {
  if (!isKnownReferenceType(type) || !id) return null;
  return TYPES[type]!.route?.(id) ?? null;
}

export interface ParsedReference {
  type: string;
  id: string;
}

/** The type and id of an `orrivale-ref:` link; nothing for an unknown type or an empty id. */
export function parseReferenceLink(url: string | null | undefined): ParsedReference | null {
  if (!url || !url.startsWith(REFERENCE_SCHEME)) return null;
  const rest = url.slice(REFERENCE_SCHEME.length);
  const colon = rest.indexOf(":");
  if (colon <= 0) return null;
  const type = rest.slice(0, colon);
  const id = rest.slice(colon + 1);
  if (!isKnownReferenceType(type) || !id) return null;
  return { type, id };
}

/** Reference links pass as they are; every other URL goes through the library's safe default. */
export function referenceUrlTransform(url: string): string {
  return url.startsWith(REFERENCE_SCHEME) ? url : defaultUrlTransform(url);
}

const escapeLabel = (label: string) => label.replace(/[\\[\]]/g, (c) => `\\${c}`);

function markupToLinks(prose: string): string {
  return prose.replace(MARKUP, (whole, type: string, rawId: string, rawLabel: string | undefined) => {
    const id = rawId.trim();
    if (!isKnownReferenceType(type) || !id || /[<>\n]/.test(id)) return whole;
    const label = rawLabel?.trim() || TYPES[type]!.label;
    return `[${escapeLabel(label)}](<${REFERENCE_SCHEME}${type}:${id}>)`;
  });
}

const PATH_PREFIXES = ["/orrivales/", "/learn/", "/captures/", "/profile/", "/social/", "/chat/"];
const TRAILING = ".,;:!?)";

/** Links bare in-app paths that stand after the start or a blank, outside inline code. */
function linkBarePaths(prose: string): string {
  let out = "";
  let i = 0;
  while (i < prose.length) {
    const c = prose[i]!;
    if (c === "`") {
      const span = skipCodeSpan(prose, i);
      out += prose.slice(i, span.end);
      i = span.end;
      continue;
    }
    const atStart = i === 0 || /\s/.test(prose[i - 1]!);
    if (c === "/" && atStart && PATH_PREFIXES.some((p) => prose.startsWith(p, i))) {
      let end = i;
      while (end < prose.length && !/[\s`]/.test(prose[end]!)) end += 1;
      let cut = end;
      while (cut > i && TRAILING.includes(prose[cut - 1]!)) cut -= 1;
      const path = prose.slice(i, cut);
      if (PATH_PREFIXES.some((p) => path.length > p.length && path.startsWith(p)) && !/[<>()[\]]/.test(path)) {
        out += `[${path}](${path})`;
        i = cut;
        continue;
      }
      out += prose.slice(i, end);
      i = end;
      continue;
    }
    out += c;
    i += 1;
  }
  return out;
}

/** Markup to reference links, then bare in-app paths to links; code stays as written. */
export function expandReferences(text: string): string {
  return mapProse(text, (prose) => linkBarePaths(markupToLinks(prose)));
}

export interface FirstReference {
  route: string;
  label: string;
}

/** The route and label of the first known reference that has a route. */
export function firstReferenceLink(text: string): FirstReference | null {
  for (const match of text.matchAll(MARKUP)) {
    const [, type, rawId, rawLabel] = match;
    const id = rawId!.trim();
    const route = referenceRoute(type!, id);
    if (route) return { route, label: rawLabel?.trim() || referenceLabel(type!) };
  }
  return null;
}

/** Whether the text holds a reference that shows as more than a chip. */
export function hasRichReference(text: string): boolean {
  for (const match of text.matchAll(MARKUP)) if (RICH_TYPES.has(match[1]!)) return true;
  return false;
}

/** A plain one-line preview of a message, at most `limit` characters before the ellipsis. */
export function referencePreview(text: string, limit = 180): string {
  const plain = text
    .replace(MARKUP, (_m, _type: string, _id: string, label: string | undefined) => label?.trim() ?? "")
    .replace(/(^|\n) {0,3}(`{3,}|~{3,})[^\n]*\n[\s\S]*?(\n {0,3}\2[^\n]*|$)/g, " ")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[#*_`>|]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  if (plain.length <= limit) return plain;
  return `${plain.slice(0, limit).trimEnd()}…`;
}
