import { describe, expect, it } from "vitest";
import type { TranscriptMessage } from "../../lib/conversations";
import { staysOnBareChat } from "./ChatScreen";
import { forkProblem } from "./fork";
import { quoteOf } from "./components/PellochConversation";
import { DEFAULT_SUGGESTIONS, suggestionAffordanceId } from "./suggestions";
import { lastEditable, linkCardOf, visibleMessages } from "./transcript-rules";

const msg = (fields: Partial<TranscriptMessage>): TranscriptMessage => ({
  id: "x",
  role: "assistant",
  content: "",
  ...fields,
});

describe("the transcript", () => {
  const silent = msg({ id: "s", tools: [{ tool: "say_nothing", status: "completed" }] });
  const transcript = [msg({ id: "u", role: "user", content: "hi", persistedId: "m1" }), silent];

  it("hides turns that chose to say nothing, except the last while a reply runs", () => {
    expect(visibleMessages(transcript, false).map((m) => m.id)).toEqual(["u"]);
    expect(visibleMessages(transcript, true).map((m) => m.id)).toEqual(["u", "s"]);
    const withText = msg({ id: "t", content: "ok", tools: [{ tool: "say_nothing", status: "completed" }] });
    expect(visibleMessages([withText, transcript[0]!], false).map((m) => m.id)).toEqual(["t", "u"]);
  });

  it.each([
    [
      "[[pelloch:path-link:0F8FAD5B-D9CB-469F-A165-70867728950E]]",
      { kind: "path-link", conversationId: "0f8fad5b-d9cb-469f-a165-70867728950e" },
    ],
    [
      "  [[pelloch:path-build:0f8fad5b-d9cb-469f-a165-70867728950e]] ",
      { kind: "path-build", id: "0f8fad5b-d9cb-469f-a165-70867728950e" },
    ],
    ["see [[pelloch:path-link:0f8fad5b-d9cb-469f-a165-70867728950e]]", null],
    ["[[pelloch:path-link:not-a-uuid]]", null],
  ])("%j is card %j", (content, card) => {
    expect(linkCardOf(msg({ content }))).toEqual(card);
  });

  it("ArrowUp edits the newest own stored message with text", () => {
    const list = [
      msg({ id: "a", role: "user", content: "first", persistedId: "m1" }),
      msg({ id: "b", role: "user", content: "  ", persistedId: "m2" }),
      msg({ id: "c", role: "user", content: "queued only" }),
    ];
    expect(lastEditable(list)?.id).toBe("a");
  });

  it("quotes a reply as plain text of at most 280 characters", () => {
    expect(quoteOf("> earlier\nA **bold** [link](https://x) `code`")).toBe("A bold link code");
    const long = quoteOf(`${"word ".repeat(100)}`);
    expect(long.endsWith("…")).toBe(true);
    expect(long.length).toBeLessThanOrEqual(281);
  });
});

describe("the chat address", () => {
  it.each([
    ["", null, false],
    ["?new=1", null, true],
    ["?draft=d1", null, true],
    ["?thread=t1", null, true],
    ["?filter=people", null, true],
    ["", { prompt: "Hello" }, true],
    ["?new=0", null, false],
  ])("'/chat%s' with state %j keeps its address: %s", (search, state, stays) => {
    expect(staysOnBareChat(new URLSearchParams(search), state)).toBe(stays);
  });

  it("names each suggestion chip for its affordance", () => {
    expect(DEFAULT_SUGGESTIONS).toHaveLength(10);
    expect(suggestionAffordanceId({ id: "", label: "Can you make me a podcast from my X bookmarks?" })).toBe(
      "can-you-make-me-a-podcas",
    );
    expect(suggestionAffordanceId({ id: "--Learning Path!", label: "x" })).toBe("learning-path");
  });
});

describe("forking", () => {
  it.each([
    [2_000, null],
    [2_001, "That passage is too long to fork. Select up to 2,000 characters."],
  ])("a passage of %i characters: %j", (length, problem) => {
    expect(forkProblem("x".repeat(length))).toBe(problem);
  });
});
