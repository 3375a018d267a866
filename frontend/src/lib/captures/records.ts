/**
 * The bookmark records as the service sends them, checked where they enter: a capture needs an
 * id; every other field falls back to its empty form when missing or of the wrong type, so one
 * odd field never hides the rest. A list keeps every readable entry and reports the others.
 */
import { isRecord as isObject } from "../shared/json-record";

export interface Capture {
  id: string;
  user_id: string | null;
  content: string | null;
  content_type: string;
  image_url: string | null;
  url: string | null;
  conversation_id: string | null;
  waypoints: string[];
  created_at: string;
  updated_at: string | null;
  source_created_at: string | null;
  title: string | null;
  hook: string | null;
  transcript: string | null;
  source: string | null;
  stale: boolean;
}

export interface LinkAnalysis {
  url: string | null;
  title: string | null;
  hook: string | null;
  summary: string | null;
  excerpt: string | null;
  topics: string[];
  success: boolean;
  processed_at: string | null;
}

export interface CaptureCollection {
  id: string;
  title: string;
  waypoint: string;
  plate_url: string | null;
  accent: string | null;
}

export interface SearchAnswer {
  results: Capture[];
  abstained: boolean;
}


const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const idText = (v: unknown): string | null =>
  typeof v === "string" && v !== "" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : null;
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((t): t is string => typeof t === "string") : []);

/** A capture, or an error naming what is wrong with it. */
export function parseCapture(value: unknown): Capture {
  if (!isObject(value)) throw new Error("A bookmark from the service is not an object");
  const id = idText(value.id);
  if (!id) throw new Error("A bookmark from the service has no id");
  return {
    id,
    user_id: idText(value.user_id),
    content: text(value.content),
    content_type: text(value.content_type) ?? "text",
    image_url: text(value.image_url),
    url: text(value.url),
    conversation_id: idText(value.conversation_id),
    waypoints: texts(value.waypoints),
    created_at: text(value.created_at) ?? "",
    updated_at: text(value.updated_at),
    source_created_at: text(value.source_created_at),
    title: text(value.title),
    hook: text(value.hook),
    transcript: text(value.transcript),
    source: text(value.source),
    stale: value.stale === true,
  };
}

/** The readable entries of a list; the others are logged with their reason. */
export function parseList<T>(value: unknown, parse: (entry: unknown) => T, what: string): T[] {
  if (!Array.isArray(value)) throw new Error(`The service's ${what} is not a list`);
  const out: T[] = [];
  for (const entry of value) {
    try {
      out.push(parse(entry));
    } catch (error) {
      console.warn(`[captures] skipped one of the ${what}:`, (error as Error).message);
    }
  }
  return out;
}

export function parseAnalysis(value: unknown): LinkAnalysis {
  if (!isObject(value)) throw new Error("A link analysis is not an object");
  return {
    url: text(value.url),
    title: text(value.title),
    hook: text(value.hook),
    summary: text(value.summary),
    excerpt: text(value.excerpt),
    topics: texts(value.topics),
    success: value.success !== false,
    processed_at: text(value.processed_at),
  };
}

export function parseCollection(value: unknown): CaptureCollection {
  if (!isObject(value)) throw new Error("A collection is not an object");
  const id = idText(value.id);
  const waypoint = text(value.waypoint)?.trim();
  if (!id) throw new Error("A collection has no id");
  if (!waypoint) throw new Error("A collection has no tag");
  return {
    id,
    title: text(value.title)?.trim() || waypoint,
    waypoint,
    plate_url: text(value.plate_url) || null,
    accent: text(value.accent),
  };
}

export function parseSearchAnswer(value: unknown): SearchAnswer {
  if (!isObject(value)) throw new Error("The search answer is not an object");
  return {
    results: parseList(value.results ?? [], parseCapture, "search results"),
    abstained: value.abstained === true,
  };
}
