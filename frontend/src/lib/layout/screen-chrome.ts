/**
 * What a screen asks of the window around it: how wide the content sheet is, whether a full-width
 * screen scrolls with the page or inside itself, and what the header shows or whether it shows.
 * The interface store holds the values; a screen sets them while it is mounted and they return to
 * their defaults when it leaves.
 */
import { useEffect, type ReactNode } from "react";
import { useUiStore } from "../stores/ui-store";
import type { LayoutClass } from "./geometry";

export const APP_HEADER_HEIGHT_PX = 52;

export type ContentSize = "DEFAULT" | "WIDE" | "FULL";

/** The sheet's greatest width for a content size; a full-width sheet has none. Unknown sizes read as wide. */
export function sheetMaxWidth(contentSize: string): string {
  if (contentSize === "DEFAULT") return "var(--container-central)";
  if (contentSize === "FULL") return "none";
  return "var(--container-central-wide)";
}

/** A full-width screen scrolls inside its own panes unless it asks the page to scroll. */
export function sheetScrollsAsPane(contentSize: string, fullBleedScroll: string): boolean {
  return contentSize === "FULL" && fullBleedScroll !== "PAGE";
}

export function headerShown(layout: LayoutClass, headerHidden: boolean): boolean {
  return layout !== "mobile" && !headerHidden;
}

export interface ScreenChrome {
  contentSize?: ContentSize;
  fullBleedScroll?: "PAGE" | "PANE";
  headerLeading?: ReactNode;
  headerHidden?: boolean;
}

/** Sets the screen's chrome while the calling component is mounted. */
export function useScreenChrome({ contentSize, fullBleedScroll, headerLeading, headerHidden }: ScreenChrome): void {
  useEffect(() => {
    if (contentSize === undefined) return;
    useUiStore.getState().setContentSize(contentSize);
    return () => useUiStore.getState().setContentSize("WIDE");
  }, [contentSize]);
  useEffect(() => {
    if (fullBleedScroll === undefined) return;
    useUiStore.getState().setFullBleedScroll(fullBleedScroll);
    return () => useUiStore.getState().setFullBleedScroll("PANE");
  }, [fullBleedScroll]);
  useEffect(() => {
    if (headerHidden === undefined) return;
    useUiStore.getState().setHeaderHidden(headerHidden);
    return () => useUiStore.getState().setHeaderHidden(false);
  }, [headerHidden]);
  useEffect(() => {
    if (headerLeading === undefined) return;
    useUiStore.getState().setHeaderLeading(headerLeading);
    return () => useUiStore.getState().setHeaderLeading(null);
  }, [headerLeading]);
}
