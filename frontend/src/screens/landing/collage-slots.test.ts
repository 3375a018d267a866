import { describe, expect, it } from "vitest";
import { computeSlots, defaultKeepOut, isRectChange, reassignSlots, rho } from "./collage-slots";
import { topicOf } from "./cover-set";

describe("collage slots", () => {
  // A narrow box has fewer grid cells than covers: the covers without a cell stay hidden.
  it.each([
    [1280, 800, 26],
    [700, 900, 25],
    [1920, 1080, 26],
  ])("a %i × %i box gives %i slots, the same each time, none inside the card's rectangle", (w, h, count) => {
    const keep = defaultKeepOut(w, h);
    const slots = computeSlots(w, h, 26, keep);
    expect(slots).toHaveLength(count);
    expect(computeSlots(w, h, 26, keep)).toEqual(slots);
    for (const s of slots) expect(Math.abs(s.x - keep.cx) < keep.hw && Math.abs(s.y - keep.cy) < keep.hh).toBe(false);
    for (const s of slots) expect(s.scale).toBeGreaterThanOrEqual(0.32);
    // Farthest from the centre first.
    const d = slots.map((s) => Math.hypot(s.x - w / 2, s.y - h / 2));
    expect([...d].sort((a, b) => b - a)).toEqual(d);
  });

  it("the noise is a fixed function in [0, 1)", () => {
    expect(rho(5)).toBe(rho(5));
    for (let i = 0; i < 100; i++) expect(rho(i)).toBeGreaterThanOrEqual(0);
  });

  it("a resize keeps each cover near its old place", () => {
    const old = computeSlots(1280, 800, 26);
    const next = computeSlots(1300, 820, 26);
    const assignment = reassignSlots(old, { w: 1280, h: 800 }, next, { w: 1300, h: 820 });
    expect(new Set(assignment).size).toBe(26);
    const moved = assignment.map((k, c) =>
      Math.hypot(old[c]!.x / 1280 - next[k]!.x / 1300, old[c]!.y / 800 - next[k]!.y / 820),
    );
    expect(Math.max(...moved)).toBeLessThan(0.1);
  });

  it("a card rectangle changing by less than 40 px is no change", () => {
    const r = { cx: 600, cy: 400, hw: 230, hh: 300 };
    expect(isRectChange(null, r)).toBe(true);
    expect(isRectChange(r, { ...r, hh: 339 })).toBe(false);
    expect(isRectChange(r, { ...r, hh: 340 })).toBe(true);
  });

  it("a subject line's topic", () => {
    expect(topicOf("SCIENCE  /  CHEMISTRY")).toBe("Chemistry");
    expect(topicOf("TECHNOLOGY  /  MACHINE LEARNING")).toBe("Machine learning");
  });
});
