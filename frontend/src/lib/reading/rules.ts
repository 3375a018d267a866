/**
 * The reader's rules that need no page: where "back" may lead, which heading is the title's
 * repeat, where the original page's frame may come from, which view a document opens in, the
 * source notices' texts, the highlight layers, and the annotation polling.
 */
import { inAppPath, serviceUrl } from "../core/links";
import type { HighlightKind, PaintHighlight } from "./anchoring";
import type {
  Annotation,
  AnnotationsAnswer,
  MyNote,
  NotesAnswer,
  PeerNote,
  ReadingContent,
  SourceNotice,
} from "./records";

/** A return path handed over in navigation state, accepted only inside this application. */
export function readerReturnPath(raw: unknown): string | null {
  return inAppPath(raw);
}

const label = (text: string) => text.replace(/\s+/g, " ").trim().toLowerCase();

/** The Markdown without a first level-1 heading that repeats the title. */
export function withoutTitleHeading(markdown: string, title: string): string {
  const match = /^\s*#[ \t]+([^\n]*?)[ \t#]*(?:\n|$)/.exec(markdown);
  if (!match || !title.trim() || label(match[1]!) !== label(title)) return markdown;
  return markdown.slice(match[0].length).replace(/^\s*\n/, "");
}

const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * The original page's frame address: the service's path resolved on the service's origin, and
 * only when the result is still on that origin (a path such as "@elsewhere.test/x" or
 * "//elsewhere.test" would otherwise name another host).
 */
export function frameUrl(path: string | null, backend: string): string | null {
  if (!path || !path.startsWith("/") || path.startsWith("//") || path.includes("\\")) return null;
  let base: URL;
  let url: URL;
  try {
    base = new URL(backend);
    url = new URL(path, base.origin);
  } catch {
    return null;
  }
  if (url.origin !== base.origin) return null;
  if (url.protocol !== "https:" && !(url.protocol === "http:" && LOOPBACK.has(url.hostname))) return null;
  return url.href;
}

/**
 * Where the original PDF is read from: its own address when the service gave one (https, or
 * loopback http during development), else the frame's address, else nowhere (the file is then
 * fetched from the service).
 */
export function pdfOriginalAddress(originalUrl: string | null, frame: string | null): string | null {
  return serviceUrl(originalUrl, { media: true }) ?? frame;
}

/** An http(s) address of the source, for "Open source"; anything else is not offered. */
export function sourceAddress(url: string | null): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" || parsed.protocol === "http:" ? parsed.href : null;
  } catch {
    return null;
  }
}

export type ReaderView = "reading" | "original";

/** A PDF with its original opens on it on a wide screen when no group reads along. */
export function initialView(content: ReadingContent, wide: boolean, communityId: string | null): ReaderView {
  return content.source_format === "pdf" && content.original_available && wide && !communityId ? "original" : "reading";
}

export function noticeText(notice: SourceNotice): string {
  if (notice.kind === "repeated_pages" && "pages" in notice)
    return `PDF pages ${notice.pages.join(" and ")} contain nearly identical text. Both are included.`;
  if (notice.kind === "unlocated_sections" && "sections" in notice)
    return `Listed in the contents but not located in this copy: ${notice.sections.join("; ")}.`;
  return "Some pages could not be extracted. Check Original for the complete page images.";
}

export function peerKind(peer: PeerNote): HighlightKind {
  return peer.ring === "community" ? "community" : "public";
}

/** Every highlight to paint: the assistant's annotations, the user's notes, other readers' notes. */
export function highlightsOf(annotations: readonly Annotation[], notes: NotesAnswer): PaintHighlight[] {
  const of = (id: string, kind: HighlightKind, anchor: Annotation["anchor"], opened = false): PaintHighlight => ({
    id,
    kind,
    exact: anchor.exact,
    prefix: anchor.prefix,
    suffix: anchor.suffix,
    opened,
  });
  return [
    ...annotations.map((a) => of(a.id, "pelloch", a.anchor, a.state === "opened")),
    ...notes.mine.map((n: MyNote) => of(n.id, "mine", n.anchor)),
    ...notes.peers.map((p) => of(p.id, peerKind(p), p.anchor)),
  ];
}

/** The snippet of a note in the index: blanks collapsed, over 72 characters cut to 71 and "…". */
export function snippet(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > 72 ? `${flat.slice(0, 71)}…` : flat;
}

export const POLL_INTERVAL_MS = 5_000;
export const POLL_RETRIES = 120;

const settled = (status: string) => status === "ready" || status === "failed";

/**
 * Asks for the annotations until the service reports them ready or failed: once, then again
 * every `intervalMs`, at most `retries` more times. Answers the settled answer, or null when
 * the retries ran out, a request failed, or the signal aborted (which also cancels the wait).
 */
export async function pollAnnotations(
  load: (signal: AbortSignal) => Promise<AnnotationsAnswer>,
  signal: AbortSignal,
  { intervalMs = POLL_INTERVAL_MS, retries = POLL_RETRIES } = {},
): Promise<AnnotationsAnswer | null> {
  for (let attempt = 0; attempt <= retries; attempt++) {
    if (attempt > 0) {
      const waited = await new Promise<boolean>((resolve) => {
        const timer = setTimeout(() => resolve(true), intervalMs);
        signal.addEventListener(
          "abort",
          () => {
            clearTimeout(timer);
            resolve(false);
          },
          { once: true },
        );
      });
      if (!waited) return null;
    }
    if (signal.aborted) return null;
    let answer: AnnotationsAnswer;
    try {
      answer = await load(signal);
    } catch {
      return null;
    }
    if (signal.aborted) return null;
    if (settled(answer.status)) return answer;
  }
  return null;
}

/** Space between margin entries, and the height counted for one not yet measured. */
export const MARGIN_GAP_PX = 12;
export const MARGIN_UNMEASURED_PX = 112;

export interface MarginPlace {
  id: string;
  /** The top of the entry's first mark in the text column. */
  top: number;
  annotation: boolean;
}

/**
 * Where each margin entry sits: in the order of their marks (an annotation after the other
 * notes at the same top), each at its mark's top or just below the entry before it.
 */
export function marginLayout(
  places: readonly MarginPlace[],
  heights: Readonly<Record<string, number>>,
): Array<{ id: string; y: number }> {
  const ordered = [...places].sort((a, b) => a.top - b.top || Number(a.annotation) - Number(b.annotation));
  const out: Array<{ id: string; y: number }> = [];
  let bottom = -Infinity;
  for (const place of ordered) {
    const y = Math.max(place.top, bottom + MARGIN_GAP_PX);
    out.push({ id: place.id, y });
    bottom = y + (heights[place.id] ?? MARGIN_UNMEASURED_PX);
  }
  return out;
}

export interface CardPlacementInput {
  /** The passage's centre x and top, in the window. */
  spot: { centerX: number; top: number };
  /** The card's own width (336, or 400 while composing) and its measured height (0 before). */
  width: number;
  height: number;
  windowWidth: number;
  /** The visible area's top and bottom in the window (the on-screen keyboard shortens it). */
  visibleTop: number;
  visibleBottom: number;
  narrow: boolean;
}

export type CardPlacement =
  { dock: "bottom"; width: number } | { dock: "float"; left: number; top: number; width: number };

/**
 * Where a note card goes: on a phone across the bottom; elsewhere centred on its passage, 8 px
 * inside the window and 28 px below the passage's top, moved up so it ends 8 px above the visible
 * bottom, but never higher than 8 px below the visible top.
 */
export function cardPlacement(input: CardPlacementInput): CardPlacement {
  const { spot, windowWidth, visibleTop, visibleBottom } = input;
  if (input.narrow) return { dock: "bottom", width: windowWidth };
  const width = Math.max(0, Math.min(input.width, windowWidth - 16));
  const left = Math.max(8, Math.min(spot.centerX - width / 2, windowWidth - width - 8));
  const below = spot.top + 28;
  const top = Math.max(visibleTop + 8, Math.min(below, visibleBottom - 8 - input.height));
  return { dock: "float", left, top, width };
}
