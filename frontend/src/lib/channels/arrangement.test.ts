import { describe, expect, it } from "vitest";
import { dropPlacement, dropSection, moveSection, placeChannel, stepChannel } from "./arrangement";
import { readChannelList } from "./channel-list";

const ch = (id: string, section_id = "main") => ({ id, kind: "text", name: id, section_id });
// Main: a, b, x (its section is gone); Sooner: c; Later: d, e.
const list = readChannelList({
  channels: [ch("a"), ch("d", "s2"), ch("c", "s1"), ch("b"), ch("e", "s2"), ch("x", "gone")],
  sections: [
    { id: "main", name: "Main", position: 0 },
    { id: "s2", name: "Later", position: 2 },
    { id: "s1", name: "Sooner", position: 1 },
  ],
});
const bySection = (channels: { id: string; section_id: string }[]) => {
  const out: Record<string, string[]> = {};
  const known = new Set(list.sections.map((s) => s.id));
  for (const c of channels) (out[known.has(c.section_id) ? c.section_id : "main"] ??= []).push(c.id);
  return out;
};

describe("moving sections", () => {
  it.each([
    ["s1", 1, ["s2", "s1"]],
    ["s2", -1, ["s2", "s1"]],
    ["s1", -1, null], // the first after Main goes no higher
    ["s2", 1, null],
    ["main", 1, null], // Main stays first
    ["nope", 1, null],
  ] as const)("%s by %i gives %j", (id, delta, order) => {
    expect(moveSection(list.sections, id, delta)).toEqual(order);
  });
});

describe("dropping a section", () => {
  it.each([
    ["s2", "s1", ["s2", "s1"]], // Later before Sooner
    ["s1", "main", null], // already first after Main
    ["s2", "main", ["s2", "s1"]],
    ["s1", "s1", null],
    ["main", "s1", null], // Main stays first
  ] as const)("%s before %s gives %j", (id, before, order) => {
    expect(dropSection(list.sections, id, before)).toEqual(order);
  });
});

describe("placing a channel", () => {
  it.each([
    [
      "within its section, to the front",
      { channel_id: "b", section_id: "main", position: 0 },
      { main: ["b", "a", "x"] },
    ],
    ["into another section's middle", { channel_id: "a", section_id: "s2", position: 1 }, { s2: ["d", "a", "e"] }],
    ["past the end: at the end", { channel_id: "c", section_id: "s2", position: 9 }, { s2: ["d", "e", "c"] }],
    [
      "into a missing section: Main",
      { channel_id: "d", section_id: "gone", position: 0 },
      { main: ["d", "a", "b", "x"] },
    ],
  ])("%s", (_, placement, expected) => {
    const placed = bySection(placeChannel(list, placement));
    expect(placed).toMatchObject(expected);
    expect(Object.values(placed).flat().sort()).toEqual(["a", "b", "c", "d", "e", "x"]);
  });

  it("a drop before a later mate lands just before it, and a drop on the section lands at its end", () => {
    expect(dropPlacement(list, "a", "main", "x")).toEqual({ channel_id: "a", section_id: "main", position: 1 });
    expect(bySection(placeChannel(list, dropPlacement(list, "a", "main", "x"))).main).toEqual(["b", "a", "x"]);
    expect(dropPlacement(list, "a", "s2", null)).toEqual({ channel_id: "a", section_id: "s2", position: 2 });
  });

  it.each([
    ["a", -1, null], // the top of the list
    ["a", 1, { section_id: "main", position: 1 }],
    ["x", 1, { section_id: "s1", position: 0 }], // off the end of Main: the top of Sooner
    ["c", -1, { section_id: "main", position: 3 }], // off the top of Sooner: the end of Main
    ["c", 1, { section_id: "s2", position: 0 }],
    ["e", 1, null],
  ] as const)("stepping %s by %i", (id, delta, expected) => {
    const step = stepChannel(list, id, delta);
    expect(step).toEqual(expected && { channel_id: id, ...expected });
  });
});
