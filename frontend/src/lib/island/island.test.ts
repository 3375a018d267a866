import { describe, expect, it } from "vitest";
import { streamingBlocks } from "./blocks";
import { IslandStreamReader } from "./chat-stream";
import { islandContextText, SCREENSHOT_PARAGRAPH } from "./context-text";
import { pollOpeningContext } from "./opening-context";

const data = (value: unknown) => `data: ${JSON.stringify(value)}\n`;

describe("IslandStreamReader", () => {
  it("reads events split anywhere across chunks", () => {
    const text =
      data({ type: "text", content: "Energy " }) +
      "data: [DONE]\n" +
      "  " +
      data({ type: "summon_cursor", goal: "Open Export" }) +
      data({ done: true });
    for (let cut = 0; cut <= text.length; cut += 1) {
      const reader = new IslandStreamReader();
      const events = [...reader.push(text.slice(0, cut)), ...reader.push(text.slice(cut)), ...reader.finish()];
      expect(events).toEqual([
        { kind: "text", content: "Energy " },
        { kind: "summon", goal: "Open Export", reason: "" },
        { kind: "done" },
      ]);
    }
  });

  it.each([
    ["a line without the data prefix", 'event: {"done":true}\n'],
    ["a prefix without its space", 'data:{"done":true}\n'],
    ["unparsable JSON", "data: {done\n"],
    ["a text event without content", data({ type: "text" })],
    ["a summon without a goal", data({ type: "summon_cursor", reason: "x" })],
  ])("skips %s", (_, line) => {
    const reader = new IslandStreamReader();
    expect([...reader.push(line), ...reader.finish()]).toEqual([]);
  });

  it("reads an error event and a last line without a line feed", () => {
    const reader = new IslandStreamReader();
    expect(reader.push(data({ error: "overloaded" }) + 'data: {"done":1}')).toEqual([
      { kind: "error", message: "overloaded" },
    ]);
    expect(reader.finish()).toEqual([{ kind: "done" }]);
  });
});

describe("islandContextText", () => {
  const highlighted =
    'The user highlighted the following text:\n\n"E = mc^2"\n\nWhen they refer to "this", "it", or ask without specifying, they mean this text.';
  it.each([
    ["text and screenshot", "E = mc^2", true, `${highlighted}\n\n${SCREENSHOT_PARAGRAPH}`],
    ["text only", "E = mc^2", false, highlighted],
    ["screenshot only", "", true, SCREENSHOT_PARAGRAPH],
    ["neither", "", false, undefined],
  ])("%s", (_, text, shot, expected) => {
    expect(islandContextText(text, shot)).toBe(expected);
  });
});

describe("streamingBlocks", () => {
  it("cuts at blank lines but never inside a fence", () => {
    const text = "One\ntwo\n\n\nThree\n\n```js\na\n\nb\n```\nafter\n\n~~~~\nx\n```\n\ny\n ~~~~ \nTail";
    expect(streamingBlocks(text)).toEqual([
      "One\ntwo",
      "Three",
      "```js\na\n\nb\n```\nafter",
      "~~~~\nx\n```\n\ny\n ~~~~ \nTail",
    ]);
  });

  it("keeps an unclosed fence as one growing block", () => {
    expect(streamingBlocks("Intro\n\n```\ncode\n\nmore")).toEqual(["Intro", "```\ncode\n\nmore"]);
  });
});

describe("pollOpeningContext", () => {
  const init = {
    user_id: "u1",
    selected_text: "",
    conversation_id: null,
    screenshot_base64: "",
    screenshot_status: "pending" as const,
    source_url: "https://example.com",
    page_text: "",
  };
  const noPause = () => Promise.resolve();

  it("takes the first reply that is not null, errors counting as null, and turns empty texts into none", async () => {
    const replies: Array<() => unknown> = [() => null, () => Promise.reject("boom"), () => init];
    let calls = 0;
    const read = async () => replies[calls++]!() as never;
    const context = await pollOpeningContext(read, noPause);
    expect(calls).toBe(3);
    expect(context).toEqual({
      userId: "u1",
      selectedText: "",
      screenshot: null,
      screenshotStatus: "pending",
      conversationId: null,
      sourceUrl: "https://example.com",
      pageText: null,
    });
  });

  it("gives up after twenty nulls, and finds a reply on the twentieth", async () => {
    let calls = 0;
    expect(await pollOpeningContext(async () => (calls++, null), noPause)).toBeNull();
    expect(calls).toBe(20);
    calls = 0;
    const late = await pollOpeningContext(async () => (++calls === 20 ? init : null), noPause);
    expect(late?.userId).toBe("u1");
  });
});
