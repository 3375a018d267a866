import { act, memo } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { whenIdle } from "../../lib/shared/idle";
import { FIRST_ROWS, OPENING_FRAMES, useNewestRowsFirst } from "./transcript-scroll";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
let frames: Array<() => void>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (fn: () => void) => frames.push(fn));
  vi.stubGlobal("cancelAnimationFrame", () => {});
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** A row that takes about `cost` ms to draw (drawn again only when it changes, as the chat's are). */
const Row = memo(function Row({ id, cost }: { id: string; cost: number }) {
  const until = performance.now() + cost;
  while (performance.now() < until) {
    // drawing
  }
  return <li>{id}</li>;
});

function List({ ids, chat, cost = 0 }: { ids: string[]; chat: string; cost?: number }) {
  const from = useNewestRowsFirst(ids, chat);
  return (
    <ul>
      {ids.slice(from).map((id) => (
        <Row key={id} id={id} cost={cost} />
      ))}
    </ul>
  );
}

const shown = () => [...host.querySelectorAll("li")].map((li) => li.textContent);
const rows = (n: number, prefix = "m") => Array.from({ length: n }, (_, i) => `${prefix}${i + 1}`);
const frame = () =>
  act(() => {
    const due = frames.splice(0);
    for (const fn of due) fn();
    vi.advanceTimersByTime(0);
  });

describe("a transcript opening with many rows", () => {
  it("draws its newest rows first and the older ones over the next frames, by what they cost", () => {
    const ids = rows(60);
    act(() => root.render(<List ids={ids} chat="a" cost={1} />));
    expect(shown()).toEqual(ids.slice(-FIRST_ROWS));
    const counts: number[] = [];
    while (shown().length < 60 && counts.length < 100) {
      frame();
      counts.push(shown().length);
    }
    expect(shown()).toEqual(ids);
    // About 1 ms a row in an 8 ms frame: several frames, each adding a handful.
    expect(counts.length).toBeGreaterThan(3);
    expect(counts.length).toBeLessThan(30);
  });

  it("is whole within a bounded number of frames however long it is", () => {
    const ids = rows(400);
    act(() => root.render(<List ids={ids} chat="a" cost={0.2} />));
    let frames = 0;
    while (shown().length < 400 && frames < 100) {
      frame();
      frames += 1;
    }
    expect(shown()).toEqual(ids);
    expect(frames).toBeLessThanOrEqual(OPENING_FRAMES + 1);
  });

  it("keeps rows that arrive while it opens, and mounts rows that arrive later at once", () => {
    const ids = rows(30);
    act(() => root.render(<List ids={ids} chat="a" />));
    const more = [...ids, "m31"];
    act(() => root.render(<List ids={more} chat="a" />));
    expect(shown()).toEqual(more.slice(-FIRST_ROWS - 1));
    for (let i = 0; i < 20; i++) frame();
    expect(shown()).toEqual(more);
    // An older page and a new message once open: drawn in the same frame.
    const page = [...rows(10, "o"), ...more, "m32"];
    act(() => root.render(<List ids={page} chat="a" />));
    expect(shown()).toEqual(page);
  });

  it("keeps idle work out of the frames that mount it", () => {
    vi.stubGlobal("requestIdleCallback", undefined);
    const ids = rows(60);
    act(() => root.render(<List ids={ids} chat="a" cost={1} />));
    const idle = vi.fn(() => expect(shown()).toEqual(ids));
    whenIdle(idle);
    for (let i = 0; i < 40 && !idle.mock.calls.length; i++) frame();
    expect(idle).toHaveBeenCalledTimes(1);
  });

  it("opens another conversation newest first again, and waits for a first page that is empty", () => {
    act(() => root.render(<List ids={rows(20)} chat="a" />));
    for (let i = 0; i < 20; i++) frame();
    act(() => root.render(<List ids={[]} chat="b" />));
    const next = rows(40, "b");
    act(() => root.render(<List ids={next} chat="b" />));
    expect(shown()).toEqual(next.slice(-FIRST_ROWS));
  });
});
