import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CURSOR_REPORT_KEY, usePendingReport } from "./handoff";
import { ReturnListener } from "./ReturnListener";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Handler = (e: { event: string; payload: unknown }) => void;

/**
 * The shell's bridge as the page sees it: a listener is known to the native side only after the
 * round trip of its "listen" command (a later task), and an unlisten drops it at once.
 */
function fakeShell() {
  const live = new Set<{ event: string; handler: Handler }>();
  let listens = 0;
  let unlistens = 0;
  (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__ = {
    platform: { platform: "linux" },
    invoke: () => Promise.resolve(null),
    listen: (event: string, handler: Handler) => {
      listens += 1;
      const entry = { event, handler };
      let active = true;
      return new Promise<() => void>((resolve) =>
        setTimeout(() => {
          if (active) live.add(entry);
          resolve(() => {
            unlistens += 1;
            active = false;
            live.delete(entry);
          });
        }, 0),
      );
    },
  };
  return {
    fire: (event: string, payload: unknown) =>
      [...live].filter((l) => l.event === event).forEach((l) => l.handler({ event, payload })),
    counts: () => ({ listens, unlistens }),
  };
}

const roundTrip = () => act(() => new Promise((resolve) => setTimeout(resolve, 5)));

let host: HTMLElement;
let root: Root;
let navigate: NavigateFunction;

function Where() {
  navigate = useNavigate();
  return <p>{useLocation().pathname}</p>;
}

async function mount() {
  const shell = fakeShell();
  await act(async () =>
    root.render(
      <MemoryRouter initialEntries={["/"]}>
        <ReturnListener />
        <Where />
      </MemoryRouter>,
    ),
  );
  await roundTrip();
  return shell;
}

beforeEach(() => {
  localStorage.clear();
  usePendingReport.getState().clear();
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  delete (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__;
});

describe("ReturnListener", () => {
  it("honours a return that arrives while the page is moving to another route", async () => {
    const shell = await mount();
    localStorage.setItem(CURSOR_REPORT_KEY, JSON.stringify({ route: "/pursuits/p1", report: "Done: exported" }));
    await act(async () => void navigate("/chat"));
    act(() => shell.fire("pelloch-return-to", "/pursuits/p1"));
    expect(host.textContent).toBe("/pursuits/p1");
    expect(usePendingReport.getState().pending).toEqual({ route: "/pursuits/p1", report: "Done: exported" });
  });

  it("listens once for the page's life, ignores a route to another host, and stops when unmounted", async () => {
    const shell = await mount();
    for (const path of ["/chat", "/social/g1", "/settings"]) {
      await act(async () => void navigate(path));
      await roundTrip();
    }
    act(() => shell.fire("pelloch-return-to", "/\\evil.example"));
    expect(host.textContent).toBe("/settings");
    expect(shell.counts()).toEqual({ listens: 1, unlistens: 0 });
    act(() => root.unmount());
    await roundTrip();
    expect(shell.counts()).toEqual({ listens: 1, unlistens: 1 });
    root = createRoot(host);
  });
});
