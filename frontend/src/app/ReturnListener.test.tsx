import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installTestShell, removeTestShell } from "../lib/core/test-shell";
import { usePendingReport } from "../lib/agent/handoff";
import { ReturnListener } from "./ReturnListener";
import { CURSOR_REPORT } from "../lib/keys/storage-keys";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const roundTrip = () => act(() => new Promise((resolve) => setTimeout(resolve, 5)));

let host: HTMLElement;
let root: Root;
let navigate: NavigateFunction;

function Where() {
  navigate = useNavigate();
  return <p>{useLocation().pathname}</p>;
}

async function mount() {
  const shell = installTestShell({ roundTrip: true });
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
  removeTestShell();
});

describe("ReturnListener", () => {
  it("honours a return that arrives while the page is moving to another route", async () => {
    const shell = await mount();
    localStorage.setItem(CURSOR_REPORT, JSON.stringify({ route: "/pursuits/p1", report: "Done: exported" }));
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
    expect(shell.log).toEqual(["listen pelloch-return-to"]);
    act(() => root.unmount());
    await roundTrip();
    expect(shell.log).toEqual(["listen pelloch-return-to", "unlisten pelloch-return-to"]);
    root = createRoot(host);
  });
});
