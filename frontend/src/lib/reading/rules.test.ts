import { afterEach, describe, expect, it, vi } from "vitest";
import { parseContent, parseNotes, ReadingRecordError, type AnnotationsAnswer } from "./records";
import {
  cardPlacement,
  frameUrl,
  highlightsOf,
  initialView,
  marginLayout,
  noticeText,
  pollAnnotations,
  readerReturnPath,
  snippet,
  withoutTitleHeading,
} from "./rules";

afterEach(() => {
  vi.useRealTimers();
});

describe("readerReturnPath", () => {
  it.each([
    ["/social/g1", "/social/g1"],
    ["//evil.test/x", null],
    ["/\\evil.test", null],
    ["https://evil.test", null],
    ["social", null],
    [42, null],
  ])("%s → %s", (raw, expected) => {
    expect(readerReturnPath(raw)).toBe(expected);
  });
});

describe("frameUrl", () => {
  const backend = "https://api.example.test/base";
  it.each([
    ["/api/reading/docs/d1/frame-page", "https://api.example.test/api/reading/docs/d1/frame-page"],
    ["@evil.test/x", null],
    ["//evil.test/x", null],
    ["/\\evil.test/x", null],
    [null, null],
  ])("%s → %s", (path, expected) => {
    expect(frameUrl(path, backend)).toBe(expected);
  });
  it("refuses a plain-http service that is not this machine", () => {
    expect(frameUrl("/x", "http://api.example.test")).toBeNull();
    expect(frameUrl("/x", "http://127.0.0.1:8080")).toBe("http://127.0.0.1:8080/x");
  });
});

describe("withoutTitleHeading", () => {
  it.each([
    ["drops a first heading equal to the title", "#  The   Tides \n\nBody", "the tides", "Body"],
    ["keeps a heading that differs", "# Other\n\nBody", "The Tides", "# Other\n\nBody"],
    ["keeps a level-2 heading", "## The Tides\n\nBody", "The Tides", "## The Tides\n\nBody"],
    ["keeps a later heading", "Intro\n\n# The Tides", "The Tides", "Intro\n\n# The Tides"],
  ])("%s", (_name, markdown, title, expected) => {
    expect(withoutTitleHeading(markdown, title)).toBe(expected);
  });
});

describe("initialView", () => {
  const pdf = parseContent({ id: "p", source_format: "pdf", original_available: true });
  it.each([
    [true, null, "original"],
    [false, null, "reading"],
    [true, "g1", "reading"],
  ] as const)("wide %s, group %s → %s", (wide, group, view) => {
    expect(initialView(pdf, wide, group)).toBe(view);
  });
  it("a web page opens on the reading view", () => {
    expect(initialView(parseContent({ id: "w", source_format: "web", original_available: true }), true, null)).toBe(
      "reading",
    );
  });
});

describe("noticeText", () => {
  it.each([
    [{ kind: "repeated_pages", pages: [3, 4] }, "PDF pages 3 and 4 contain nearly identical text. Both are included."],
    [
      { kind: "unlocated_sections", sections: ["A", "B"] },
      "Listed in the contents but not located in this copy: A; B.",
    ],
    [{ kind: "ocr_gap" }, "Some pages could not be extracted. Check Original for the complete page images."],
  ])("%o", (notice, expected) => {
    expect(noticeText(notice)).toBe(expected);
  });
});

describe("records", () => {
  it("refuses a document without an id, and leaves out a bad note while keeping the rest", () => {
    expect(() => parseContent({ title: "x" })).toThrow(ReadingRecordError);
    expect(() => parseContent("nope")).toThrow(/not an object/);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const notes = parseNotes({
      mine: [
        { id: "n1", anchor: { exact: "words" }, visibility: "private" },
        { id: "n2", anchor: { exact: "" } },
        { id: "n3", anchor: { exact: "w" }, visibility: "everyone" },
      ],
      peers: [{ id: "p1", anchor: { exact: "more", prefix: "" }, ring: "community" }],
    });
    warn.mockRestore();
    expect(notes.mine.map((n) => n.id)).toEqual(["n1"]);
    expect(notes.peers[0]!.anchor).toEqual({ exact: "more", prefix: null, suffix: null });
  });

  it("sorts notes into layers by kind", () => {
    const notes = parseNotes({
      mine: [{ id: "n1", anchor: { exact: "a" } }],
      peers: [
        { id: "p1", anchor: { exact: "b" }, ring: "community" },
        { id: "p2", anchor: { exact: "c" }, ring: "public" },
      ],
    });
    const layers = highlightsOf(
      [{ id: "a1", anchor: { exact: "d", prefix: null, suffix: null }, body_md: "", state: "opened" }],
      notes,
    );
    expect(layers.map((h) => [h.id, h.kind, !!h.opened])).toEqual([
      ["a1", "pelloch", true],
      ["n1", "mine", false],
      ["p1", "community", false],
      ["p2", "public", false],
    ]);
  });
});

describe("snippet", () => {
  it("collapses blanks and cuts past 72 characters", () => {
    expect(snippet("a  b\n c")).toBe("a b c");
    expect(snippet("x".repeat(72))).toBe("x".repeat(72));
    expect(snippet("x".repeat(73))).toBe(`${"x".repeat(71)}…`);
  });
});

describe("pollAnnotations", () => {
  const answer = (status: string): AnnotationsAnswer => ({ status, annotations: [] });

  it("asks again every interval until the answer settles, then stops", async () => {
    vi.useFakeTimers();
    const statuses = ["working", "working", "ready", "ready"];
    const load = vi.fn(async () => answer(statuses.shift()!));
    const done = pollAnnotations(load, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(20_000);
    expect((await done)?.status).toBe("ready");
    expect(load).toHaveBeenCalledTimes(3);
  });

  it("gives up after the last retry, on a failed request, and when aborted", async () => {
    vi.useFakeTimers();
    const working = vi.fn(async () => answer("working"));
    const out = pollAnnotations(working, new AbortController().signal, { retries: 3, intervalMs: 10 });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await out).toBeNull();
    expect(working).toHaveBeenCalledTimes(4);

    const failing = vi.fn(async () => Promise.reject(new Error("500")));
    expect(await pollAnnotations(failing, new AbortController().signal)).toBeNull();
    expect(failing).toHaveBeenCalledTimes(1);

    const stop = new AbortController();
    const waiting = vi.fn(async () => answer("working"));
    const cancelled = pollAnnotations(waiting, stop.signal);
    await vi.advanceTimersByTimeAsync(6_000);
    stop.abort();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await cancelled).toBeNull();
    expect(waiting).toHaveBeenCalledTimes(2);
  });
});

describe("marginLayout", () => {
  it.each([
    [
      "entries far apart sit at their marks",
      [
        { id: "a", top: 0, annotation: false },
        { id: "b", top: 500, annotation: false },
      ],
      {},
      [
        ["a", 0],
        ["b", 500],
      ],
    ],
    [
      "a crowded entry moves below the one before, 12 px apart",
      [
        { id: "b", top: 40, annotation: false },
        { id: "a", top: 0, annotation: false },
      ],
      { a: 60 },
      [
        ["a", 0],
        ["b", 72],
      ],
    ],
    [
      "an unmeasured entry counts 112 px, and an annotation follows a note at the same top",
      [
        { id: "p", top: 10, annotation: true },
        { id: "n", top: 10, annotation: false },
      ],
      {},
      [
        ["n", 10],
        ["p", 134],
      ],
    ],
  ])("%s", (_name, places, heights, expected) => {
    expect(marginLayout(places, heights).map((e) => [e.id, e.y])).toEqual(expected);
  });
});

describe("cardPlacement", () => {
  const base = {
    spot: { centerX: 600, top: 200 },
    width: 336,
    height: 240,
    windowWidth: 1280,
    visibleTop: 0,
    visibleBottom: 800,
    narrow: false,
  };
  it.each([
    ["centred 28 px below the passage", {}, { left: 432, top: 228, width: 336 }],
    ["kept 8 px inside the left edge", { spot: { centerX: 20, top: 200 } }, { left: 8, top: 228, width: 336 }],
    ["kept 8 px inside the right edge", { spot: { centerX: 1275, top: 200 } }, { left: 936, top: 228, width: 336 }],
    ["400 px while composing", { width: 400 }, { left: 400, top: 228, width: 400 }],
    [
      "no wider than the window less 16 px",
      { windowWidth: 320, spot: { centerX: 160, top: 100 } },
      { left: 8, top: 128, width: 304 },
    ],
    [
      "moved up to end 8 px above the visible bottom",
      { spot: { centerX: 600, top: 700 } },
      { left: 432, top: 552, width: 336 },
    ],
    ["above a keyboard that shortens the view", { visibleBottom: 500 }, { left: 432, top: 228, width: 336 }],
    ["never above 8 px below the visible top", { height: 900 }, { left: 432, top: 8, width: 336 }],
    ["below a view scrolled by the keyboard", { height: 900, visibleTop: 120 }, { left: 432, top: 128, width: 336 }],
  ])("%s", (_name, change, placed) => {
    expect(cardPlacement({ ...base, ...change })).toEqual({ dock: "float", ...placed });
  });

  it("lies across the bottom on a phone", () => {
    expect(cardPlacement({ ...base, narrow: true, windowWidth: 360 })).toEqual({ dock: "bottom", width: 360 });
  });
});
