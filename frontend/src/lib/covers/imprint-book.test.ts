import { describe, expect, it } from "vitest";
import { bookMeta, countLabel, imprintAt, keyColourValue } from "./imprint-book";

describe("the fixed imprints", () => {
  it.each([
    [0, "Technology"],
    [1, "Science"],
    [2, "Business"],
    [3, "Design"],
    [4, "History"],
    [5, "Language"],
    [6, "Technology"],
    [13, "Science"],
    [-1, "Language"],
    [-6, "Technology"],
    [2.9, "Business"],
    [Number.NaN, "Technology"],
  ])("index %d is %s", (index, category) => expect(imprintAt(index).category).toBe(category));

  it.each([
    ["--color-red-600", "var(--color-red-600)"],
    ["color-red-600", "var(--color-red-600)"],
    ["red-600", "var(--color-red-600)"],
    ["#123456", "#123456"],
    ["rgb(1, 2, 3)", "rgb(1, 2, 3)"],
    ["teal", "teal"],
  ])("key colour %j paints %j", (key, value) => expect(keyColourValue(key)).toBe(value));

  it.each([
    [248, "pages", "248 pages"],
    ["312 Pages", "pages", "312 Pages"],
    ["about 300", "pages", "about 300 pages"],
    [18, "plates", "18 plates"],
    ["4 plates", "plates", "4 plates"],
    ["12 pages", "plates", "12 pages plates"],
  ] as const)("count %j with %s reads %j", (value, word, label) => expect(countLabel(value, word)).toBe(label));

  it("the meta line is the category, else the subtitle, else the imprint's category", () => {
    const science = imprintAt(1);
    expect(bookMeta("Radio", "Waves", science)).toBe("Radio");
    expect(bookMeta("  ", "Waves", science)).toBe("Waves");
    expect(bookMeta(undefined, undefined, science)).toBe("Science");
  });
});
