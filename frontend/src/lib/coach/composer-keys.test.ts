import { describe, expect, it } from "vitest";
import { readComposerSettings, tickPitch, typingSpeed, motionOn, DEFAULT_SETTINGS } from "./cues";
import { createRecall, jumpCommands, jumpRows, matchingMessages } from "./jump";

const commands = jumpCommands("the chat", "Tutu");
const labels = (query: string, hasText = false, messages: Array<{ id: string; body: string }> = []) =>
  jumpRows({ query, hasText, commands, messages }).map((r) =>
    r.kind === "command" ? r.command.label : `msg:${r.message.id}`,
  );

describe("Jump to", () => {
  it.each<[string, boolean, string[]]>([
    ["", true, ["Say it here only", "Send to the chat", "Ask Tutu"]],
    ["", false, ["Talk", "Mention someone", "Add a poll"]],
    ["@", false, ["Mention someone"]],
    ["#", false, ["Send to a topic"]],
    // A label word's start outranks a synonym's.
    ["pi", false, ["Mention someone", "Add a photo"]],
    ["add", false, ["Add a poll", "Add a photo", "Add an app"]],
    ["help", false, ["Ask Tutu", "All shortcuts"]],
    ["zzz", false, []],
  ])("'%s' (text: %s) lists %j", (query, hasText, expected) => {
    expect(labels(query, hasText)).toEqual(expected);
  });

  it("adds the newest messages holding every longer word, up to seven rows in all", () => {
    const messages = Array.from({ length: 12 }, (_, i) => ({ id: `m${i}`, body: `practice at the hall ${i}` }));
    messages.push({ id: "other", body: "practice elsewhere" });
    const rows = labels("hall practice", false, messages);
    expect(rows).toEqual(["msg:m11", "msg:m10", "msg:m9", "msg:m8", "msg:m7"]);
    const polls = Array.from({ length: 9 }, (_, i) => ({ id: `p${i}`, body: `add to the poll ${i}` }));
    expect(labels("add poll", false, polls)).toEqual([
      "Add a poll",
      "Add a photo",
      "Add an app",
      "msg:p8",
      "msg:p7",
      "msg:p6",
      "msg:p5",
    ]);
  });

  it("searches from three characters, and ignores words of two letters or fewer", () => {
    const messages = [{ id: "a", body: "we go at eight" }];
    expect(matchingMessages("we", messages)).toEqual([]);
    expect(matchingMessages("at eight", messages).map((m) => m.id)).toEqual(["a"]);
    expect(matchingMessages("eight nine", messages)).toEqual([]);
  });
});

describe("recall", () => {
  it("keeps the last twenty distinct lines, newest first, and nothing past either end", () => {
    const recall = createRecall(20);
    for (let i = 1; i <= 22; i++) recall.note(`line ${i}`);
    recall.note("line 10");
    recall.note("   ");
    expect(recall.size).toBe(20);
    expect(recall.back(1)).toBe("line 10");
    expect(recall.back(2)).toBe("line 22");
    expect(recall.back(20)).toBe("line 3");
    expect(recall.back(21)).toBeNull();
    expect(recall.back(0)).toBeNull();
  });
});

describe("the composer's cue settings", () => {
  it.each<[string | null, Partial<typeof DEFAULT_SETTINGS>]>([
    [null, DEFAULT_SETTINGS],
    ["not json", DEFAULT_SETTINGS],
    [
      '{"soundOn":false,"vol":3,"typingStyle":"typewriter","on":{"honk":false,"x":1}}',
      {
        soundOn: false,
        vol: 1,
        typingStyle: "typewriter",
        on: { honk: false },
      },
    ],
    ['{"typingStyle":"loud","vol":"high"}', { typingStyle: "keyboard", vol: 0.6, soundOn: true }],
  ])("reads %s", (raw, expected) => {
    expect(readComposerSettings(raw)).toMatchObject(expected);
  });

  it("runs a motion only when it is on and less motion was not asked for", () => {
    const settings = readComposerSettings('{"on":{"honk":false}}');
    expect(motionOn(settings, "honk", false)).toBe(false);
    expect(motionOn(settings, "react", false)).toBe(true);
    expect(motionOn(settings, "react", true)).toBe(false);
  });

  it("raises a tick's pitch with typing speed, within ±6 % of chance", () => {
    expect(typingSpeed(400)).toBe(0);
    expect(typingSpeed(40)).toBe(1);
    expect(typingSpeed(5000)).toBe(0);
    expect(tickPitch(0, 0)).toBeCloseTo(0.94);
    expect(tickPitch(0, 1)).toBeCloseTo(1.06);
    expect(tickPitch(1, 0.5)).toBeCloseTo(1.25);
  });
});
