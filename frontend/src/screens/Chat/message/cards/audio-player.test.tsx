import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AudioPlayer } from "./AudioPlayer";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
let play: ReturnType<typeof vi.fn>;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  play = vi.fn(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play as () => Promise<void>);
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

const pressPlay = () => act(async () => host.querySelector<HTMLButtonElement>('button[aria-label="Play"]')!.click());

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("the audio player with only a loader", () => {
  it("asks for the address once, on the first play, and plays what it gets", async () => {
    const answer = deferred<string>();
    const load = vi.fn(() => answer.promise);
    act(() => root.render(<AudioPlayer load={load} />));
    expect(load).not.toHaveBeenCalled();
    expect(host.querySelector("audio")).toBeNull();

    await pressPlay();
    expect(host.textContent).toContain("Loading…");
    await pressPlay();
    expect(load).toHaveBeenCalledTimes(1);

    await act(async () => answer.resolve("https://media.example/episode.mp3"));
    expect(host.textContent).not.toContain("Loading…");
    expect(host.querySelector("audio")!.getAttribute("src")).toBe("https://media.example/episode.mp3");
    expect(play).toHaveBeenCalledTimes(1);
    expect(host.querySelector('button[aria-label="Restart"]')).toBeNull();
  });

  it.each([
    ["the loader fails", () => Promise.reject(new Error("gone"))],
    ["the loader finds no address", () => Promise.resolve("")],
  ])("shows Unavailable when %s", async (_name, load) => {
    act(() => root.render(<AudioPlayer load={load} />));
    await pressPlay();
    await act(async () => undefined);
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("Unavailable");
    expect(play).not.toHaveBeenCalled();
  });
});

describe("the full audio player", () => {
  it("has restart and progress, and says Audio unavailable when playing fails", async () => {
    play.mockImplementation(() => Promise.reject(new Error("decode")));
    act(() => root.render(<AudioPlayer src="https://media.example/a.mp3" />));
    expect(host.querySelector('button[aria-label="Restart"]')).not.toBeNull();
    expect(host.querySelector("progress")).not.toBeNull();
    await pressPlay();
    await act(async () => undefined);
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("Audio unavailable");
  });
});
