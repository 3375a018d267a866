import { describe, expect, it } from "vitest";
import { islandRadius, layoutIsland, placeLabels, skillForest, wheelZoom } from "./layout";
import { parseAtlas, type Domain, type Skill } from "./records";

const domain = (fields: Partial<Domain> = {}): Domain => ({
  id: "d1",
  slug: "d1",
  label: "Cooking",
  accent: "teal",
  seed: 3,
  position_x: 300,
  position_y: 300,
  placeholder: false,
  is_empty: false,
  ...fields,
});

const skill = (id: string, prereq: string | null = null, fields: Partial<Skill> = {}): Skill => ({
  id,
  domain_id: "d1",
  name: id,
  state: "learning",
  level: null,
  prereq_id: prereq,
  short: "",
  ...fields,
});

describe("the radial layout", () => {
  it.each([
    ["a two-skill cycle", [skill("a", "b"), skill("b", "a")]],
    ["a cycle hanging off a root", [skill("r"), skill("a", "c"), skill("b", "a"), skill("c", "b")]],
    ["a self-prerequisite", [skill("a", "a"), skill("b", "a")]],
    ["a prerequisite in another domain", [skill("a", "elsewhere"), skill("b", "a")]],
    ["a single skill", [skill("a")]],
  ])("places every skill at finite coordinates: %s", (_name, skills) => {
    const placed = layoutIsland(skills, islandRadius(domain(), skills));
    expect([...placed.keys()].sort()).toEqual(skills.map((s) => s.id).sort());
    for (const p of placed.values()) {
      expect(Number.isFinite(p.x) && Number.isFinite(p.y) && Number.isFinite(p.r)).toBe(true);
    }
  });

  it("breaks a cycle at its lowest id and walks it as a chain", () => {
    const forest = skillForest([skill("c", "b"), skill("b", "a"), skill("a", "c")]);
    expect(forest.roots).toEqual(["a"]);
    expect(Object.fromEntries(forest.depth)).toEqual({ a: 0, b: 1, c: 2 });
  });

  it("makes a skill whose prerequisite is outside the domain a root", () => {
    expect(skillForest([skill("a", "other"), skill("b")]).roots).toEqual(["a", "b"]);
  });

  it("puts a single root at the centre and its children on a ring", () => {
    const placed = layoutIsland([skill("root"), skill("x", "root"), skill("y", "root")], 187);
    expect(placed.get("root")).toMatchObject({ x: 0, y: 0 });
    const x = placed.get("x")!;
    expect(Math.hypot(x.x, x.y / 0.94)).toBeCloseTo(187 * (0.16 + (0.8 - 0.16) / 3), 5);
  });

  it("sizes an island by its longest chain and widest branching", () => {
    expect(islandRadius(domain(), [])).toBeCloseTo(36 * 1.3);
    expect(islandRadius(domain({ placeholder: true }), [])).toBeCloseTo(54 * 1.3);
    const chain = [skill("a"), skill("b", "a"), skill("c", "b")];
    expect(islandRadius(domain(), chain)).toBeCloseTo((54 + 16 * 3) * 1.3);
    const fan = ["a", "b", "c", "d", "e"].map((id) => skill(id));
    expect(islandRadius(domain(), fan)).toBeCloseTo((54 + 16 + 9 * 2) * 1.3);
    expect(islandRadius(domain(), [skill("a", "b"), skill("b", "a")])).toBeCloseTo((54 + 32) * 1.3);
    expect(islandRadius(domain(), chain, { zoom: 2 })).toBe(580);
  });
});

describe("label placement", () => {
  const crowded = [
    { id: "a", text: "Knife skills", x: 100, y: 100, r: 10 },
    { id: "b", text: "Stocks", x: 130, y: 100, r: 10 },
    { id: "c", text: "Sauces", x: 115, y: 125, r: 10 },
  ];

  it("keeps labels off each other and off the nodes when there is room", () => {
    const placed = placeLabels(crowded, { x: 115, y: 110 });
    const nodes = crowded.map((n) => ({ x: n.x - n.r, y: n.y - n.r, w: 2 * n.r, h: 2 * n.r }));
    const hit = (a: { x: number; y: number; w: number; h: number }, b: typeof a) =>
      a.x - 2 < b.x + b.w && b.x - 2 < a.x + a.w && a.y - 2 < b.y + b.h && b.y - 2 < a.y + a.h;
    for (const [i, p] of placed.entries()) {
      for (const n of nodes) expect(hit(p.box, n)).toBe(false);
      for (const [j, q] of placed.entries()) if (i !== j) expect(hit(p.box, q.box)).toBe(false);
    }
  });

  it("gives the same result for the same input", () => {
    expect(placeLabels(crowded, { x: 115, y: 110 })).toEqual(placeLabels(crowded, { x: 115, y: 110 }));
  });

  it("puts a lone label outward from the island centre, anchored by its side", () => {
    const [right] = placeLabels([{ id: "a", text: "Stocks", x: 200, y: 100, r: 10 }], { x: 100, y: 100 });
    expect(right).toMatchObject({ anchor: "start", y: 100 });
    expect(right!.x).toBeCloseTo(200 + 10 * 0.7 + 8);
    const [left] = placeLabels([{ id: "a", text: "Stocks", x: 0, y: 100, r: 10 }], { x: 100, y: 100 });
    expect(left!.anchor).toBe("end");
  });
});

describe("zoom", () => {
  it.each([
    [1, -100000, false, 3.5],
    [1, 100000, false, 0.3],
    [2, -100000, true, 3],
    [2, 100000, true, 1],
  ])("from %d by deltaY %d (focused %s) stops at %d", (zoom, deltaY, focused, expected) => {
    expect(wheelZoom({ zoom, panX: 0, panY: 0 }, deltaY, { x: 0, y: 0 }, focused).zoom).toBe(expected);
  });

  it("keeps the point under the pointer in place", () => {
    const view = { zoom: 1, panX: 10, panY: 20 };
    const at = { x: 300, y: 200 };
    const next = wheelZoom(view, -200, at, false);
    expect(next.zoom).toBeCloseTo(Math.exp(0.3));
    const before = { x: (at.x - view.panX) / view.zoom, y: (at.y - view.panY) / view.zoom };
    const after = { x: (at.x - next.panX) / next.zoom, y: (at.y - next.panY) / next.zoom };
    expect(after.x).toBeCloseTo(before.x);
    expect(after.y).toBeCloseTo(before.y);
  });
});

describe("the atlas at the edge", () => {
  it("drops entries it cannot place and keeps the rest", () => {
    const atlas = parseAtlas({
      domains: [{ id: "d1", label: "Cooking" }, { label: "no id" }],
      skills: [{ id: "s1", domain_id: "d1", name: "Knife" }, { id: "s2", name: "no domain" }, "x"],
      gaps: "not a list",
    });
    expect(atlas.domains.map((d) => d.id)).toEqual(["d1"]);
    expect(atlas.skills.map((s) => s.id)).toEqual(["s1"]);
    expect(atlas.gaps).toEqual([]);
    expect(() => parseAtlas([])).toThrow("not an object");
  });
});

describe("suggestion markers", () => {
  it("shows the suggestions that deepen the selected skill, its prerequisite or a dependent, fanned out", async () => {
    const { nearbySuggestions, suggestionSpots } = await import("./layout");
    const skills = [skill("a"), skill("b", "a"), skill("c", "b"), skill("d")];
    const suggestion = (id: string, because: string) => ({
      id,
      domain_id: "d1",
      name: id,
      because_id: because,
      reason: "",
    });
    const suggestions = [suggestion("s1", "a"), suggestion("s2", "c"), suggestion("s3", "d"), suggestion("s4", "a")];
    expect(nearbySuggestions({ skills, suggestions }, "b").map((s) => s.id)).toEqual(["s1", "s2", "s4"]);
    const spots = suggestionSpots(
      nearbySuggestions({ skills, suggestions }, "b"),
      new Map([
        ["a", { x: 100, y: 0 }],
        ["c", { x: 0, y: 100 }],
      ]),
      { x: 0, y: 0 },
      2,
    );
    const angle = (id: string) => {
      const p = spots.find((s) => s.id === id)!;
      return Math.atan2(p.y, p.x - 100);
    };
    expect(angle("s4") - angle("s1")).toBeCloseTo(0.3);
    for (const p of spots) expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true);
  });
});
