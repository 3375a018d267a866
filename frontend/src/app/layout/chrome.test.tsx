import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useScreenChrome, type ScreenChrome } from "../../lib/layout/screen-chrome";
import { useUiStore } from "../../lib/stores/ui-store";
import { ContentSheet } from "./ContentSheet";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function Screen(chrome: ScreenChrome) {
  useScreenChrome(chrome);
  return <p>screen</p>;
}

const sheet = () => host.querySelector<HTMLElement>('[data-component="ContentSheet"]')!;
const body = () => sheet().querySelector<HTMLElement>('[data-part="sheet-body"]')!;
const header = () => sheet().querySelector<HTMLElement>('[data-component="AppHeader"]');

describe("the content sheet and its header", () => {
  it("gives a screen that asks nothing the header and the wide width, the page scrolling", () => {
    act(() => root.render(<ContentSheet layout="desktop" inset={72} children={<Screen />} />));
    expect(header()?.style.height).toBe("52px");
    expect(body().style.maxWidth).toBe("var(--container-central-wide)");
    expect(sheet().dataset.scroll).toBe("page");
    expect(sheet().style.marginLeft).toBe("72px");
  });

  it.each([
    [{ contentSize: "DEFAULT" } as ScreenChrome, "var(--container-central)", "page"],
    [{ contentSize: "FULL" } as ScreenChrome, "none", "pane"],
    [{ contentSize: "FULL", fullBleedScroll: "PAGE" } as ScreenChrome, "none", "page"],
    [{ contentSize: "WIDE", fullBleedScroll: "PANE" } as ScreenChrome, "var(--container-central-wide)", "page"],
  ])("a screen asking %j gets the width %s, scrolling as a %s", (chrome, width, scroll) => {
    act(() => root.render(<ContentSheet layout="desktop" inset={0} children={<Screen {...chrome} />} />));
    expect(body().style.maxWidth).toBe(width);
    expect(sheet().dataset.scroll).toBe(scroll);
  });

  it("shows the screen's leading content, hides the header when asked or on a phone, and restores it all on leaving", () => {
    const leading = <span data-testid="crumb">Pursuits</span>;
    act(() =>
      root.render(
        <ContentSheet layout="desktop" inset={0} children={<Screen headerLeading={leading} contentSize="FULL" />} />,
      ),
    );
    expect(header()?.querySelector('[data-part="leading"]')?.textContent).toBe("Pursuits");

    act(() => root.render(<ContentSheet layout="tablet" inset={0} children={<Screen headerHidden />} />));
    expect(header()).toBeNull();

    act(() => root.render(<ContentSheet layout="mobile" inset={0} children={<Screen />} />));
    expect(header()).toBeNull();

    act(() => root.render(<ContentSheet layout="desktop" inset={0} children={null} />));
    expect(useUiStore.getState()).toMatchObject({
      contentSize: "WIDE",
      fullBleedScroll: "PANE",
      headerHidden: false,
      headerLeading: null,
    });
    expect(header()?.querySelector('[data-part="leading"]')?.childElementCount).toBe(0);
  });
});
