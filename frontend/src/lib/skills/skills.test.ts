import { describe, expect, it } from "vitest";
import {
  centredOn,
  fanBridges,
  focusedWheelZoom,
  islandRadius,
  islandRings,
  layoutIsland,
  nearbySuggestions,
  placeLabels,
  placeSuggestionMarkers,
  skillForest,
  wheelZoom,
  type MarkerScene,
  type PlacedMarker,
} from "./layout";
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
  const suggestion = (id: string, because: string) => ({ id, domain_id: "d1", name: id, because_id: because, reason: "" });
  const box = (x: number, y: number, half = 10) => ({ x: x - half, y: y - half, w: 2 * half, h: 2 * half });
  const at = (x: number, y: number) => ({ x, y });
  const scene = (fields: Partial<MarkerScene> = {}): MarkerScene => ({
    positions: new Map([["a", at(100, 0)]]),
    centre: at(0, 0),
    zoom: 1,
    emphasised: [],
    dimmed: [],
    ...fields,
  });
  const direction = (m: PlacedMarker) => Math.atan2(m.y, m.x - 100);

  it("shows the suggestions that deepen the selected skill, its prerequisite or a dependent", () => {
    const skills = [skill("a"), skill("b", "a"), skill("c", "b"), skill("d")];
    const suggestions = [suggestion("s1", "a"), suggestion("s2", "c"), suggestion("s3", "d"), suggestion("s4", "a")];
    expect(nearbySuggestions({ skills, suggestions }, "b").map((s) => s.id)).toEqual(["s1", "s2", "s4"]);
  });

  it("sits nearest on its own direction when the space is free, siblings fanned apart", () => {
    const [one, two] = placeSuggestionMarkers([suggestion("s1", "a"), suggestion("s2", "a")], scene());
    // Outward from the centre (angle 0), 47 units out, the two 0.3 rad apart around it.
    expect(Math.hypot(one!.x - 100, one!.y)).toBeCloseTo(47);
    expect(Math.hypot(two!.x - 100, two!.y)).toBeCloseTo(47);
    // The first on its own direction; its sibling, fanned the other way, clears it on that side.
    expect(Math.abs(direction(one!) + 0.15)).toBeLessThan(0.14);
    expect(direction(two!)).toBeGreaterThan(0);
    expect(direction(two!)).toBeLessThan(Math.PI / 3);
  });

  it("never covers an emphasised node, label or another marker, and prefers not to cover dimmed ones", () => {
    // The outward spot and its neighbours are taken by an emphasised label; below, a dimmed node.
    const emphasised = [{ x: 130, y: -30, w: 60, h: 60 }];
    const dimmed = [box(100, 47)];
    const markers = placeSuggestionMarkers([suggestion("s1", "a"), suggestion("s2", "a"), suggestion("s3", "a")], {
      ...scene({ emphasised, dimmed }),
    });
    const boxes = markers.map((m) => box(m.x, m.y));
    const hit = (a: { x: number; y: number; w: number; h: number }, b: typeof a) =>
      a.x - 2 < b.x + b.w && b.x - 2 < a.x + a.w && a.y - 2 < b.y + b.h && b.y - 2 < a.y + a.h;
    for (const b of boxes) {
      expect(hit(b, emphasised[0]!)).toBe(false);
      expect(hit(b, dimmed[0]!)).toBe(false);
    }
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) expect(hit(boxes[i]!, boxes[j]!)).toBe(false);
    // Not even where it stood before, when an emphasised label has come there since.
    const [moved] = placeSuggestionMarkers(
      [suggestion("s1", "a")],
      scene({ emphasised: [box(147, 0, 16)], previous: new Map([["s1", 0]]) }),
    );
    expect(hit(box(moved!.x, moved!.y), box(147, 0, 16))).toBe(false);
  });

  it("keeps the direction it had before rather than jumping to a slightly better spot", () => {
    const previous = new Map([["s1", Math.PI / 2 - 0.2]]);
    const [kept] = placeSuggestionMarkers([suggestion("s1", "a")], scene({ previous }));
    expect(Math.abs(direction(kept!) - (Math.PI / 2 - 0.2))).toBeLessThan(0.14);
    const [fresh] = placeSuggestionMarkers([suggestion("s1", "a")], scene());
    expect(Math.abs(direction(fresh!))).toBeLessThan(0.14);
  });

  it("with nowhere free, sits on its own direction; markers grow apart with the zoom", () => {
    const [boxed] = placeSuggestionMarkers([suggestion("s1", "a")], scene({ emphasised: [box(100, 0, 200)] }));
    expect(boxed).toMatchObject({ y: 0 });
    expect(boxed!.x).toBeCloseTo(147);
    const [far] = placeSuggestionMarkers([suggestion("s1", "a")], scene({ zoom: 3 }));
    expect(far!.x - 100).toBeCloseTo(47 * 2.25);
  });
});

describe("the island's rings and bridges", () => {
  it("draws the roots' ring and the ring of each depth holding two skills or more", () => {
    // Depths: a, b (0: two roots), c (1: one), d and e (2: two).
    const skills = [skill("a"), skill("b"), skill("c", "a"), skill("d", "c"), skill("e", "c")];
    const rings = islandRings(skills, 100);
    const placed = layoutIsland(skills, 100);
    const ringOf = (id: string) => Math.hypot(placed.get(id)!.x, placed.get(id)!.y / 0.94);
    expect(rings).toHaveLength(2);
    expect(rings[0]).toBeCloseTo(ringOf("a"));
    expect(rings[1]).toBeCloseTo(ringOf("d"));
    expect(islandRings([], 100)).toEqual([]);
  });

  it.each([
    { name: "apart", given: [0, 1, 2], expected: [0, 1, 2] },
    { name: "two close together", given: [1, 1.1], expected: [1.05 - 0.18, 1.05 + 0.18] },
    { name: "three at one angle", given: [-1, -1, -1], expected: [-1.36, -1, -0.64] },
  ])("fans bridges that point the same way ($name)", ({ given, expected }) => {
    fanBridges(given).forEach((a, i) => expect(a).toBeCloseTo(expected[i]!));
  });

  it("centres a picked skill and keeps it centred as a focused island grows", () => {
    const view = { zoom: 2, ...centredOn({ x: 120, y: -40 }) };
    expect(view).toEqual({ zoom: 2, panX: -120, panY: 40 });
    const next = focusedWheelZoom(view, -200);
    const k = next.zoom / view.zoom;
    // The skill, now k times further from the island centre, is still under the canvas centre.
    expect(120 * k + next.panX).toBeCloseTo(0);
    expect(-40 * k + next.panY).toBeCloseTo(0);
  });
});
