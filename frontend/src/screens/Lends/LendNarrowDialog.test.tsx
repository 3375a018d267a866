import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { coachStore } from "../../lib/coach";
import type { OwnLend } from "../../lib/lends";
import { LendNarrowDialog } from "./LendNarrowDialog";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const lend: OwnLend = {
  community_id: "g 1",
  app: "gcal",
  app_name: "Google Calendar",
  tools: ["list_events", "create_event"],
  places: [],
  inputs: {},
  for_whom: "group",
  until: null,
  jobs: [],
};

let host: HTMLElement;
let root: Root;
let requests: Array<{ method: string; path: string; body: unknown }>;
let saved: OwnLend[][];

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  requests = [];
  saved = [];
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    requests.push({
      method: init?.method ?? "GET",
      path: url.pathname,
      body: init?.body ? JSON.parse(String(init.body)) : null,
    });
    return new Response(JSON.stringify([{ ...lend, tools: ["create_event"] }]), {
      status: 200,
      headers: { "Content-Type": "application/json" },
    });
  });
  coachStore.setState({ profiles: { "g 1": { name: "Tutu", avatar_url: null, line: "" } } });
  act(() => root.render(<LendNarrowDialog lend={lend} open onClose={() => {}} onSaved={(l) => saved.push(l)} />));
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

const box = (label: string) =>
  [...document.querySelectorAll("label")].find((l) => l.textContent?.trim() === label)!.querySelector("input")!;
const button = (name: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === name)!;
const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

describe("narrowing a lend in its dialog", () => {
  it("names the group's coach by its own name", () => {
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain(
      "What Tutu can do with your Google Calendar",
    );
  });

  it("words a failure with the service's message, else a plain retry line", async () => {
    for (const [answer, words] of [
      [new Response(JSON.stringify({ detail: "That lend ended." }), { status: 409 }), "That lend ended."],
      [new Response("", { status: 500, statusText: "" }), "Didn't go through. Try again."],
    ] as const) {
      vi.stubGlobal("fetch", async () => answer);
      act(() => box("list events").click());
      act(() => button("Save").click());
      await settle();
      expect(document.querySelector('[role="alert"]')?.textContent).toBe(words);
      act(() => box("list events").click());
    }
  });

  it("refuses dropping every action without a request", async () => {
    act(() => box("list events").click());
    act(() => box("create event").click());
    act(() => button("Save").click());
    await settle();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("Keep at least one action.");
    expect(requests).toEqual([]);
  });

  it("sends one PATCH with only the changed key, on the encoded path, and hands back the lends", async () => {
    act(() => box("list events").click());
    act(() => button("Save").click());
    await settle();
    expect(requests).toEqual([
      { method: "PATCH", path: "/api/me/lends/g%201/gcal", body: { tools: ["create_event"] } },
    ]);
    expect(saved[0]![0]!.tools).toEqual(["create_event"]);
  });

  it("asks for a day once an end is wanted", async () => {
    act(() => box("End on a day").click());
    act(() => button("Save").click());
    await settle();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("Pick a day for it to end.");
    expect(requests).toEqual([]);
  });
});
