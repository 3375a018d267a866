import { describe, expect, it } from "vitest";
import { addSourceLink, sourceLinkLabel } from "./create-form";

describe("adding a source link", () => {
  it.each([
    [[], "https://a.test/x", ["https://a.test/x"]],
    [[], "  HTTP://a.test  ", ["HTTP://a.test"]],
    [["https://a.test/x"], "https://a.test/x", null],
    [[], "a.test/x", null],
    [[], "ftp://a.test", null],
    [[], "   ", null],
  ])("%o + %o gives %o", (links, typed, after) => expect(addSourceLink(links, typed)).toEqual(after));
});

describe("a listed link", () => {
  it("shows its host and at most 24 characters of its path", () => {
    expect(sourceLinkLabel("https://www.example.test/a/very/long/path/that/goes/on?q=1")).toBe(
      "www.example.test/a/very/long/path/that/g",
    );
    expect(sourceLinkLabel("https://example.test/")).toBe("example.test");
  });
});
