import { describe, expect, it } from "vitest";
import { companionsLine, cutLabel, etAl, profileHref, sourceIcon } from "./read-along";

const person = (id: string, display_name?: string) => ({ id, display_name });

describe("the read-along header's words", () => {
  it.each([
    ["Ada Lovelace", "Ada's cut"],
    ["James Watt", "James' cut"],
    ["  ", "Your cut"],
    [null, "Your cut"],
  ])("the cut of %j reads %j", (name, label) => {
    expect(cutLabel(name)).toBe(label);
  });

  it("links a profile by user name, else by id, each encoded", () => {
    expect(profileHref({ id: "u 1", username: "ada" })).toBe("/profile/@ada");
    expect(profileHref({ id: "u/1" })).toBe("/profile/u%2F1");
  });

  it.each([
    { companions: [], count: 0, line: "", more: "" },
    { companions: [{ user: person("a", "Ada"), state: "reading" }], count: 1, line: "Ada, reading", more: "" },
    {
      companions: [
        { user: person("a", "Ada"), state: "reading" },
        { user: person("b", "Bo") },
        { user: person("c", "Cy") },
      ],
      count: 5,
      line: "Ada, reading · Bo · 3 more",
      more: " et al",
    },
  ])("companions $line", ({ companions, count, line, more }) => {
    const view = { companions, companion_count: count };
    expect(companionsLine(view)).toBe(line);
    expect(etAl(view)).toBe(more);
  });

  it.each([
    [{ index: 0, kind: "web", title: "", url: "https://www.youtube.com/watch?v=1" }, "video-camera"],
    [{ index: 0, kind: "web", title: "", url: "https://youtu.be/1" }, "video-camera"],
    [{ index: 0, kind: "web", title: "", url: "https://notyoutube.com/x" }, "globe"],
    [{ index: 0, kind: "pdf", title: "" }, "file-pdf"],
    [{ index: 0, kind: "video", title: "", url: "not a url" }, "video-camera"],
    [{ index: 0, kind: "note", title: "" }, "file"],
  ])("source %j draws %s", (source, icon) => {
    expect(sourceIcon(source)).toBe(icon);
  });
});
