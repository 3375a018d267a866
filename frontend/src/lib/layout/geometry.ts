/**
 * The main window's page geometry, derived on every render from the window's width, the address
 * and what the navigation lists hold: which wide column the navigation shows, whether the columns
 * push the content or slide over it, and how far the content sheet is inset from the left edge.
 * Pure functions, so every rule is tested without a DOM.
 */

export type LayoutClass = "mobile" | "tablet" | "desktop";

export const MOBILE_BELOW_PX = 450;
export const TABLET_BELOW_PX = 1024;
export const RAIL_WIDTH_PX = 72;
export const ASSISTANT_PANEL_WIDTH_PX = 420;

export function layoutClassFor(innerWidth: number): LayoutClass {
  if (innerWidth < MOBILE_BELOW_PX) return "mobile";
  if (innerWidth < TABLET_BELOW_PX) return "tablet";
  return "desktop";
}

/** The root element's `data-shell`: a tablet lays out as the desktop does. */
export function shellAttribute(layout: LayoutClass): "mobile" | "desktop" {
  return layout === "mobile" ? "mobile" : "desktop";
}

/** Direct messages: a conversation page, or the chat inbox filtered to people. */
export function isMessagesMode(pathname: string, search: URLSearchParams): boolean {
  if (pathname.startsWith("/chat/dm/")) return true;
  return pathname === "/chat" && search.get("filter") === "people";
}

/** Where a path or pursuit was opened from a group. */
export interface Origin {
  sessionId: string;
  groupId: string;
}

function segmentAfter(pathname: string, prefix: string): string | null {
  if (!pathname.startsWith(prefix)) return null;
  const segment = pathname.slice(prefix.length).split("/")[0] ?? "";
  if (!segment) return null;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The id of the pursuit or path whose page is open, if any. */
export function openWorkId(pathname: string): string | null {
  return segmentAfter(pathname, "/pursuits/") ?? segmentAfter(pathname, "/learn/v4/");
}

/**
 * The community the page belongs to: the one after "/social/", or the group a pursuit or path
 * was opened from while that pursuit's or path's page is open.
 */
export function pageCommunity(pathname: string, origin: Origin | null): string | null {
  const social = segmentAfter(pathname, "/social/");
  if (social) return social;
  const work = openWorkId(pathname);
  if (work && origin && work === origin.sessionId) return origin.groupId;
  return null;
}

export interface GeometryInput {
  layout: LayoutClass;
  pathname: string;
  search: URLSearchParams;
  /** The user's own space, once known. */
  ownSpaceId: string | null;
  origin: Origin | null;
  /** The general conversation's id, once known. */
  generalId: string | null;
  /** False only once the group list and the direct-message list have both loaded empty. */
  railShown: boolean;
  /** True once the your-space column's lists have all loaded with nothing in them. */
  yourSpaceEmpty: boolean;
  columnWidth: number;
  assistantPanelOpen: boolean;
}

export type WideColumn = "messages" | "your-space" | null;

export interface Geometry {
  column: WideColumn;
  /** The columns slide over the content instead of pushing it. */
  overlay: boolean;
  railWidth: number;
  contentInset: number;
}

/** A chat page other than the general conversation (messages are told apart before this). */
function isOtherChat(pathname: string, generalId: string | null): boolean {
  const id = segmentAfter(pathname, "/chat/");
  return id !== null && id !== generalId;
}

function columnOverlays(input: GeometryInput, column: WideColumn): boolean {
  if (column === null) return false;
  if (input.layout === "mobile") return true;
  if (column === "messages") return input.layout !== "desktop";
  if (input.layout === "tablet") return true;
  const { pathname } = input;
  if (segmentAfter(pathname, "/pursuits/") || segmentAfter(pathname, "/learn/v4/")) return true;
  if (isOtherChat(pathname, input.generalId)) return true;
  return input.yourSpaceEmpty;
}

export function pageGeometry(input: GeometryInput): Geometry {
  let column: WideColumn = null;
  if (isMessagesMode(input.pathname, input.search)) column = "messages";
  else {
    const community = pageCommunity(input.pathname, input.origin);
    if (community === null || community === input.ownSpaceId) column = "your-space";
  }
  const overlay = columnOverlays(input, column);
  const railWidth = input.railShown ? RAIL_WIDTH_PX : 0;
  let contentInset = overlay ? 0 : column ? railWidth + input.columnWidth : railWidth;
  if (input.layout === "desktop" && input.assistantPanelOpen) contentInset += ASSISTANT_PANEL_WIDTH_PX;
  return { column, overlay, railWidth, contentInset };
}
