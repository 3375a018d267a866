import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAssistantPanelStore } from "../../lib/stores/assistant-panel-store";
import { PellochPanel } from "./PellochPanel";

vi.mock("../../lib/session", () => ({ useSession: () => ({ user: { id: "u1" } }) }));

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
  act(() => useAssistantPanelStore.getState().close());
});

describe("the assistant panel", () => {
  it("shows only while open, with its name and context, and its close button drops the seed", () => {
    act(() => root.render(<PellochPanel left={392} />));
    expect(host.querySelector('[data-component="PellochPanel"]')).toBeNull();

    act(() => useAssistantPanelStore.getState().open({ prompt: "Plan my week", contextLabel: "Learn to sail" }));
    const panel = host.querySelector<HTMLElement>('[data-component="PellochPanel"]')!;
    expect(panel.getAttribute("aria-label")).toBe("Pelloch panel");
    expect(panel.style.left).toBe("392px");
    expect(panel.style.width).toBe("420px");
    expect(panel.querySelector('[data-part="context"]')?.textContent).toBe("Learn to sail");
    expect(panel.querySelector("header")?.textContent).toContain("PPelloch");

    const close = panel.querySelector<HTMLButtonElement>('button[aria-label="Close Pelloch panel"]')!;
    act(() => close.click());
    expect(useAssistantPanelStore.getState()).toMatchObject({ isOpen: false, seedPrompt: null });
    expect(host.querySelector('[data-component="PellochPanel"]')).toBeNull();
  });
});
