/**
 * The reading records as the reader takes them from `/api/reading`, checked where they arrive:
 * an answer that is not the record's shape is refused with a message naming the field, and a
 * list keeps its good entries while one bad entry is left out (and logged), so one odd note
 * never hides the others.
 */
import type { Anchor } from "./anchoring";
import { isRecord as isObject } from "../shared/json-record";

export class ReadingRecordError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ReadingRecordError";
  }
}

type Json = Record<string, unknown>;

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const optionalText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function required(record: Json, field: string, what: string): string {
  const value = record[field];
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number") return String(value);
  throw new ReadingRecordError(`${what}: "${field}" is missing or not text`);
}

function object(raw: unknown, what: string): Json {
  if (!isObject(raw)) throw new ReadingRecordError(`${what}: the answer is not an object`);
  return raw;
}

/** The good entries of a list; each bad one is left out and logged. */
function listOf<T>(raw: unknown, what: string, parse: (entry: unknown) => T): T[] {
  if (!Array.isArray(raw)) return [];
  const out: T[] = [];
  for (const entry of raw) {
    try {
      out.push(parse(entry));
    } catch (error) {
      console.warn(`[reading] left out ${what}:`, error instanceof Error ? error.message : error);
    }
  }
  return out;
}

export type SourceNotice =
  | { kind: "repeated_pages"; pages: Array<string | number> }
  | { kind: "unlocated_sections"; sections: string[] }
  | { kind: string };

export interface ReadingContent {
  id: string;
  title: string;
  url: string | null;
  markdown: string;
  source_format: string;
  original_available: boolean;
  original_url: string | null;
  source_notices: SourceNotice[];
}

export function parseAnchor(raw: unknown, what = "anchor"): Anchor {
  const record = object(raw, what);
  const exact = text(record.exact);
  if (!exact || !exact.trim()) throw new ReadingRecordError(`${what}: "exact" is missing`);
  return { exact, prefix: optionalText(record.prefix), suffix: optionalText(record.suffix) };
}

function parseNotice(raw: unknown): SourceNotice {
  const record = object(raw, "source notice");
  const kind = required(record, "kind", "source notice");
  if (kind === "repeated_pages")
    return {
      kind,
      pages: Array.isArray(record.pages)
        ? record.pages.filter((p) => typeof p === "string" || typeof p === "number")
        : [],
    };
  if (kind === "unlocated_sections")
    return {
      kind,
      sections: Array.isArray(record.sections) ? record.sections.filter((s): s is string => typeof s === "string") : [],
    };
  return { kind };
}

export function parseContent(raw: unknown): ReadingContent {
  const record = object(raw, "document");
  return {
    id: required(record, "id", "document"),
    title: text(record.title) ?? "",
    url: optionalText(record.url),
    markdown: text(record.markdown) ?? "",
    source_format: text(record.source_format) ?? "",
    original_available: record.original_available === true,
    original_url: optionalText(record.original_url),
    source_notices: listOf(record.source_notices, "a source notice", parseNotice),
  };
}

export interface FrameAvailability {
  frameable: boolean;
  path: string | null;
}

export function parseFrame(raw: unknown): FrameAvailability {
  const record = object(raw, "frame");
  return { frameable: record.frameable === true, path: optionalText(record.path) };
}

export type AnnotationState = "offered" | "opened";

export interface Annotation {
  id: string;
  anchor: Anchor;
  body_md: string;
  state: AnnotationState | string;
}

export interface AnnotationsAnswer {
  status: string;
  annotations: Annotation[];
}

function parseAnnotation(raw: unknown): Annotation {
  const record = object(raw, "annotation");
  return {
    id: required(record, "id", "annotation"),
    anchor: parseAnchor(record.anchor, "annotation anchor"),
    body_md: text(record.body_md) ?? "",
    state: text(record.state) ?? "offered",
  };
}

export function parseAnnotations(raw: unknown): AnnotationsAnswer {
  const record = object(raw, "annotations");
  const doc = isObject(record.doc) ? record.doc : {};
  return { status: text(doc.status) ?? "", annotations: listOf(record.annotations, "an annotation", parseAnnotation) };
}

export interface Reply {
  id: string;
  body: string;
  author: string | null;
  author_id: string | null;
  author_username: string | null;
  mine: boolean;
}

export type Visibility = "private" | "community" | "public";

export interface MyNote {
  id: string;
  anchor: Anchor;
  body: string;
  visibility: Visibility;
  community_id: string | null;
  replies: Reply[];
}

export interface PeerNote {
  id: string;
  anchor: Anchor;
  author: string | null;
  author_id: string | null;
  author_username: string | null;
  ring: string;
  body: string;
  replies: Reply[];
}

export interface NotesAnswer {
  mine: MyNote[];
  peers: PeerNote[];
}

export function parseReply(raw: unknown): Reply {
  const record = object(raw, "reply");
  return {
    id: required(record, "id", "reply"),
    body: text(record.body) ?? "",
    author: optionalText(record.author),
    author_id: optionalText(record.author_id),
    author_username: optionalText(record.author_username),
    mine: record.mine === true,
  };
}

const VISIBILITIES: readonly string[] = ["private", "community", "public"];

export function parseMyNote(raw: unknown): MyNote {
  const record = object(raw, "note");
  const visibility = text(record.visibility) ?? "private";
  if (!VISIBILITIES.includes(visibility)) throw new ReadingRecordError(`note: unknown visibility "${visibility}"`);
  return {
    id: required(record, "id", "note"),
    anchor: parseAnchor(record.anchor, "note anchor"),
    body: text(record.body) ?? "",
    visibility: visibility as Visibility,
    community_id: optionalText(record.community_id),
    replies: listOf(record.replies, "a reply", parseReply),
  };
}

function parsePeerNote(raw: unknown): PeerNote {
  const record = object(raw, "peer note");
  return {
    id: required(record, "id", "peer note"),
    anchor: parseAnchor(record.anchor, "peer note anchor"),
    author: optionalText(record.author),
    author_id: optionalText(record.author_id),
    author_username: optionalText(record.author_username),
    ring: text(record.ring) ?? "",
    body: text(record.body) ?? "",
    replies: listOf(record.replies, "a reply", parseReply),
  };
}

export function parseNotes(raw: unknown): NotesAnswer {
  const record = object(raw, "notes");
  return {
    mine: listOf(record.mine, "a note", parseMyNote),
    peers: listOf(record.peers, "a peer note", parsePeerNote),
  };
}
