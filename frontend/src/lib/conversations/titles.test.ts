import { beforeEach, describe, expect, it } from "vitest";
import { looksAutomatic, noteTitlesAsked, readTitlesAsked, titleFromText } from "./titles";

beforeEach(() => localStorage.clear());

describe("title of a new chat", () => {
  const sixty = "abcdefghij".repeat(6);
  it.each([
    { name: "a short text stays whole", text: "  What is a monad?  ", title: "What is a monad?" },
    { name: "fifty characters stay whole", text: sixty.slice(0, 50), title: sixty.slice(0, 50) },
    { name: "fifty-one are cut to 47 and an ellipsis", text: sixty.slice(0, 51), title: `${sixty.slice(0, 47)}...` },
    { name: "sixty are cut to 47 and an ellipsis", text: sixty, title: `${sixty.slice(0, 47)}...` },
    { name: "line breaks become blanks", text: "first\nsecond\r\nthird", title: "first second third" },
    { name: "an empty text is an attachment", text: "   ", title: "(Attachment)" },
    {
      name: "an emoji at the cut is never halved",
      text: `${"a".repeat(46)}🎉🎉${"b".repeat(10)}`,
      title: `${"a".repeat(46)}🎉...`,
    },
  ])("$name", ({ text, title }) => {
    expect(titleFromText(text)).toBe(title);
  });
});

describe("automatic titles", () => {
  it.each([
    ["What is a monad?", true],
    ["Ends with a question?", true],
    ["x".repeat(36), true],
    ["x".repeat(35), false],
    ["Notes on [[ref:capture:c1|Page]]", true],
    ["explain monads", true],
    ["HOW to cook", true],
    ["Pelloch", true],
    ["New chat", true],
    ["New conversation", true],
    ["(Attachment)", true],
    ["I need a plan", true],
    ["We went hiking", true],
    ["I'm stuck", true],
    ["Ideas for dinner", false],
    ["Weekend ideas", false],
    ["Monads explained", false],
    ["Garden planning", false],
  ])("%s → %s", (title, automatic) => {
    expect(looksAutomatic({ title })).toBe(automatic);
  });

  it("a conversation with a kind never counts", () => {
    expect(looksAutomatic({ title: "What is this?", kind: "general" })).toBe(false);
  });
});

describe("asked list", () => {
  it("appends, moves a repeated id to the end, and keeps the last 500", () => {
    noteTitlesAsked(["a", "b"]);
    noteTitlesAsked(["a"]);
    expect(readTitlesAsked()).toEqual(["b", "a"]);
    noteTitlesAsked(Array.from({ length: 600 }, (_, i) => `id${i}`));
    const kept = readTitlesAsked();
    expect(kept).toHaveLength(500);
    expect(kept[0]).toBe("id100");
    expect(kept[499]).toBe("id599");
  });

  it("an unreadable list counts as empty", () => {
    localStorage.setItem("orrivale.titles-asked", "{not json");
    expect(readTitlesAsked()).toEqual([]);
    localStorage.setItem("orrivale.titles-asked", JSON.stringify(["a", 3, null, "b"]));
    expect(readTitlesAsked()).toEqual(["a", "b"]);
  });
});
