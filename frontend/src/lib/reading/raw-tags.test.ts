import type { Root } from "mdast";
import { describe, expect, it } from "vitest";
import { remarkRawTags } from "./raw-tags";

const paragraph = (...children: Root["children"]) =>
  ({ type: "root", children: [{ type: "paragraph", children }] }) as Root;
const text = (value: string) => ({ type: "text", value }) as const;
const html = (value: string) => ({ type: "html", value }) as const;

describe("remarkRawTags", () => {
  it.each([
    ["a line break as a blank", [text("a"), html("<br/>"), text("b")], [text("a"), text(" "), text("b")]],
    [
      "a superscript pair around its text",
      [text("x"), html("<sup>"), text("2"), html("</sup>")],
      [text("x"), { type: "emphasis", data: { hName: "sup" }, children: [text("2")] }],
    ],
    [
      "a subscript pair in upper case",
      [text("H"), html("<SUB>"), text("2"), html("</SUB>"), text("O")],
      [text("H"), { type: "emphasis", data: { hName: "sub" }, children: [text("2")] }, text("O")],
    ],
    ["an unclosed tag, as it was", [html("<sup>"), text("2")], [html("<sup>"), text("2")]],
    ["other raw HTML, as it was", [html("<script>"), text("x")], [html("<script>"), text("x")]],
  ])("%s", (_name, given, expected) => {
    const tree = paragraph(...(given as Root["children"]));
    remarkRawTags()(tree);
    expect((tree.children[0] as { children: unknown[] }).children).toEqual(expected);
  });
});
