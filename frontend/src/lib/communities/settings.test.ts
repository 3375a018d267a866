import { describe, expect, it } from "vitest";
import { confirmsDelete, matchesGroupFilter, showcaseChoices, skinOf, welcomeLineOf } from "./settings";

describe("group settings rules", () => {
  it("shows the default skin for none or an unknown one", () => {
    expect([null, undefined, "", "gothic", "arched", "default"].map((e) => skinOf(e).id)).toEqual([
      "default",
      "default",
      "default",
      "default",
      "arched",
      "default",
    ]);
    expect(skinOf("arched")).toMatchObject({ paper: "#f6ead9", ink: "#2a2018", accent: "#33452c" });
  });

  it("offers newcomers only public app, canvas and reading channels", () => {
    const list = [
      { id: "a", kind: "app", visibility: "public" },
      { id: "b", kind: "canvas", visibility: "public" },
      { id: "c", kind: "web", visibility: "public" },
      { id: "d", kind: "text", visibility: "public" },
      { id: "e", kind: "app", visibility: "private" },
      { id: "f", kind: "feed", visibility: "public" },
    ];
    expect(showcaseChoices(list).map((c) => c.id)).toEqual(["a", "b", "c"]);
  });

  it("confirms a delete only with the exact name, blanks around it aside", () => {
    const cases: Array<[string, string, boolean]> = [
      ["Tango", "Tango", true],
      [" Tango  ", "Tango", true],
      ["tango", "Tango", false],
      ["Tang", "Tango", false],
      ["Tan go", "Tan  go", false],
      ["", "", false],
      ["   ", " ", false],
    ];
    for (const [typed, name, ok] of cases) expect(confirmsDelete(typed, name), `${typed} / ${name}`).toBe(ok);
  });

  it("filters the admin's groups by name, id or owner in any case, and keeps the join line's default", () => {
    const g = { id: "g-17", name: "Night Readers", owner: { display_name: "Ana Lima", username: "ana" } };
    for (const q of ["", "night", "READ", "g-17", "lima", "ANA"]) expect(matchesGroupFilter(g, q), q).toBe(true);
    expect(matchesGroupFilter(g, "bo")).toBe(false);
    expect(matchesGroupFilter({ id: "x", name: "X", owner: null }, "ana")).toBe(false);
    expect(welcomeLineOf({ welcome_line: "  " })).toBe("{name} just joined. Say hi!");
    expect(welcomeLineOf({ welcome_line: "Hi {name}" })).toBe("Hi {name}");
  });
});
