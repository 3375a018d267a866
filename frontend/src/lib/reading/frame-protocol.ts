/**
 * The messages between the reader page and the frame script inside the original web page.
 *
 * The framed page is someone else's content in a sandbox without same-origin access, so its
 * origin is opaque and no target origin names it. The frame therefore announces itself with a
 * bare `ready` to its parent; the page answers that one message, from its own frame's window
 * only, with `connect` carrying a private message port, and every later message in either
 * direction goes over that port. The port stays with the document that received it: if the
 * frame navigates elsewhere, the new document never sees the user's notes, and no other window
 * can speak for the frame.
 */
import type { Anchor, PaintHighlight } from "./anchoring";

export const PAGE_SOURCE = "orrivale-reader";
export const FRAME_SOURCE = "orrivale-reader-frame";

/** A point on the selection or mark: its centre x and top, in frame coordinates. */
export interface FrameRect {
  centerX: number;
  top: number;
}

export interface FrameHeading {
  text: string;
  level: number;
}

export type FrameMessage =
  | { type: "ready" }
  | { type: "headings"; headings: FrameHeading[] }
  | { type: "active-heading"; index: number }
  | { type: "mark-tops"; tops: Record<string, number>; scrollTop: number }
  | { type: "scroll"; scrollTop: number }
  | { type: "mark-click"; id: string; rect: FrameRect }
  | { type: "selection"; anchor: Anchor; rect: FrameRect }
  | { type: "selection-cleared" }
  | { type: "pointerdown" };

export type PageMessage =
  | { type: "connect" }
  | { type: "paint"; marks: PaintHighlight[]; activeId: string | null }
  | { type: "active"; id: string | null }
  | { type: "scroll-to-heading"; index: number; scrollMarginTop: number }
  | { type: "reveal-mark"; id: string }
  | { type: "clear-selection" };

type Tagged<T> = T & { source: string };

export const fromFrame = (message: FrameMessage): Tagged<FrameMessage> => ({ source: FRAME_SOURCE, ...message });
export const fromPage = (message: PageMessage): Tagged<PageMessage> => ({ source: PAGE_SOURCE, ...message });

function tagged(data: unknown, source: string): data is { source: string; type: string } {
  return (
    typeof data === "object" &&
    data !== null &&
    (data as { source?: unknown }).source === source &&
    typeof (data as { type?: unknown }).type === "string"
  );
}

/** A message the page sent, or null for anything else. */
export function pageMessage(data: unknown): PageMessage | null {
  return tagged(data, PAGE_SOURCE) ? (data as PageMessage) : null;
}

/** A message the frame sent, or null for anything else. */
export function frameMessage(data: unknown): FrameMessage | null {
  return tagged(data, FRAME_SOURCE) ? (data as FrameMessage) : null;
}
