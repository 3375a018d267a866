import { isValidElement, type ReactNode } from "react";
import type { LayoutClass } from "../../lib/layout/geometry";
import { APP_HEADER_HEIGHT_PX, headerShown, sheetMaxWidth, sheetScrollsAsPane } from "../../lib/layout/screen-chrome";
import { useUiStore } from "../../lib/stores/ui-store";

/** What the header may show at its start: an element or text a screen put there, else nothing. */
function leadingNode(value: unknown): ReactNode {
  if (isValidElement(value) || typeof value === "string" || typeof value === "number") return value;
  return null;
}

/** The 52 px bar at the top of the content sheet, with the screen's own leading content. */
export function AppHeader() {
  const leading = useUiStore((s) => s.headerLeading);
  return (
    <header
      data-component="AppHeader"
      style={{ height: APP_HEADER_HEIGHT_PX }}
      className="sticky top-0 z-10 flex shrink-0 items-center gap-3 bg-(--color-surface-base) px-4"
    >
      <div data-part="leading" className="flex min-w-0 flex-1 items-center gap-2">
        {leadingNode(leading)}
      </div>
    </header>
  );
}

/**
 * The content sheet: the header above the screen, the screen at the width it asked for, and
 * either the page scrolling or, for a full-width screen that scrolls in its own panes, the sheet
 * filling the window's height.
 */
export function ContentSheet({
  layout,
  inset,
  inert,
  children,
}: {
  layout: LayoutClass;
  inset: number;
  /** Covered by the overlaying columns: out of reach of Tab and of screen readers. */
  inert?: boolean;
  children: ReactNode;
}) {
  const contentSize = useUiStore((s) => s.contentSize);
  const fullBleedScroll = useUiStore((s) => s.fullBleedScroll);
  const headerHidden = useUiStore((s) => s.headerHidden);
  const pane = sheetScrollsAsPane(contentSize, fullBleedScroll);
  return (
    <main
      data-component="ContentSheet"
      data-inset={inset}
      data-content-size={contentSize}
      data-scroll={pane ? "pane" : "page"}
      style={{ marginLeft: inset }}
      tabIndex={-1}
      inert={inert}
      className={pane ? "flex h-dvh flex-col outline-none" : "outline-none"}
    >
      {headerShown(layout, headerHidden) && <AppHeader />}
      <div
        data-part="sheet-body"
        style={{ maxWidth: sheetMaxWidth(contentSize) }}
        className={pane ? "texture-sheet mx-auto min-h-0 w-full flex-1 overflow-auto" : "texture-sheet mx-auto w-full"}
      >
        {children}
      </div>
    </main>
  );
}
