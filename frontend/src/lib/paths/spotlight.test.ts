import { describe, expect, it } from "vitest";
import { findQuote } from "./spotlight";

const TEXT = "Espresso  extraction depends on\nGRIND size, water temperature and the pressure of nine bars.";
const found = (quote: string) => {
  const range = findQuote(TEXT, quote);
  return range ? TEXT.slice(range[0], range[1]) : null;
};

describe("the spotlight's quote search", () => {
  it.each([
    ["exact words", "water temperature", "water temperature"],
    ["another case and spacing", "extraction   DEPENDS on grind", "extraction depends on\nGRIND"],
    ["Markdown marks and a trailing ellipsis", "**nine** _bars_…", "nine bars"],
    [
      "a quote that runs past the text, by its leading words",
      "the pressure of nine bars and then some more words",
      "the pressure of nine bars",
    ],
    ["white space that differs inside words", "watertemperature", "water temperature"],
  ])("finds %s", (_name, quote, expected) => {
    expect(found(quote)).toBe(expected);
  });

  it.each([
    ["a quote empty once cleaned", "** … "],
    ["words that are not there", "milk foam"],
    ["four words, not shortened", "the pressure of steam"],
  ])("finds nothing for %s", (_name, quote) => {
    expect(found(quote)).toBeNull();
  });
});
