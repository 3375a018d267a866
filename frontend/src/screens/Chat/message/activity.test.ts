import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { activityOf, holdMs, INTENT_PACE, LinePacer } from "./activity";
import { fileSizeText } from "../../../lib/stores/file-preview";

describe("the activity of a working reply", () => {
  it.each([
    {
      name: "nothing yet",
      message: null,
      activity: { intent: "Thinking it through", concrete: false, aside: null, state: "listening" },
    },
    {
      name: "an intent and a running search",
      message: {
        content: "",
        intent: "Looking into robots",
        tools: [{ tool: "web_research", status: "running", label: "Reading the news" }],
      },
      activity: { intent: "Looking into robots", concrete: true, aside: "reading the news", state: "searching" },
    },
    {
      name: "a running tool without a label",
      message: { content: "Some text", tools: [{ tool: "make_video", status: "running" }] },
      activity: { intent: "Thinking it through", concrete: false, aside: "working on this", state: "shaping" },
    },
    {
      name: "some other tool",
      message: { content: "", tools: [{ tool: "calculator", status: "started", label: "Adding" }] },
      activity: { intent: "Thinking it through", concrete: false, aside: "adding", state: "solving" },
    },
    {
      name: "text with no running tool",
      message: { content: "Here it is", tools: [{ tool: "web_research", status: "completed" }] },
      activity: null,
    },
  ])("$name", ({ message, activity }) => {
    expect(activityOf(message as never)).toEqual(activity);
  });

  it.each([
    ["Thinking it through", 3_000],
    ["one two three four five six seven", 3_600],
  ])("%j stays %i ms", (line, ms) => {
    expect(holdMs(line, INTENT_PACE)).toBe(ms);
  });
});

describe("pacing a line", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps a shown line its time, remembers a concrete line 12 s, and clears at once", () => {
    const shown: Array<string | null> = [];
    const pacer = new LinePacer(
      INTENT_PACE,
      (l) => shown.push(l),
      () => Date.now(),
    );
    pacer.set("Looking into robots", true);
    vi.advanceTimersByTime(1_000);
    pacer.set("Drafting the answer", true);
    expect(shown).toEqual(["Looking into robots"]);
    vi.advanceTimersByTime(2_000);
    expect(shown).toEqual(["Looking into robots", "Drafting the answer"]);
    vi.advanceTimersByTime(5_000);
    pacer.set("Thinking it through", false);
    vi.advanceTimersByTime(11_000);
    expect(shown.at(-1)).toBe("Drafting the answer");
    vi.advanceTimersByTime(1_500);
    expect(shown.at(-1)).toBe("Thinking it through");
    pacer.set(null);
    expect(shown.at(-1)).toBeNull();
  });
});

describe("attachment sizes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1024 * 1024 - 1, "1024 KB"],
    [1024 * 1024, "1.0 MB"],
    [3.2 * 1024 * 1024, "3.2 MB"],
    [-1, ""],
    [Number.NaN, ""],
  ])("%i bytes read %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });
});
