import { describe, expect, it } from "vitest";
import { backdropLayout, editionOn } from "./edition";

const URLS = ["/a.webp", "/b.webp", "/c.webp"];

describe("editionOn", () => {
  it.each([
    [{ display_title: "Tides", cover_image_url: "/c.webp" }, true],
    [{ display_title: "  ", cover_image_url: "/c.webp" }, false],
    [{ display_title: "Tides", cover_image_url: null }, false],
    [{ display_title: null, cover_image_url: "/c.webp" }, false],
  ])("%o → %s", (path, on) => expect(editionOn(path)).toBe(on));
});

describe("backdropLayout", () => {
  it("fills (height − 120) / 380 rows per margin, at least one, and none in a margin under 32 px", () => {
    // 1,920 wide: (1920 − 1108 − 216) / 2 = 298 px per margin.
    const rows = (h: number) => backdropLayout("p1", URLS, 1920, h).length / 2;
    expect([rows(300), rows(900), rows(1300)]).toEqual([1, 2, 3]);
    // 1,380 wide: 28 px per margin, nothing fits; with a 400 px dock at 1,920, 98 px do.
    expect(backdropLayout("p1", URLS, 1380, 900)).toEqual([]);
    expect(backdropLayout("p1", URLS, 1920, 900, 400).every((p) => p.width <= 98)).toBe(true);
  });

  it("keeps every picture inside its margin, 110 to 220 px wide, turned at most 18°", () => {
    for (const id of ["p1", "p2", "lp-9", "x/y?z"]) {
      for (const p of backdropLayout(id, URLS, 2560, 1400, 340)) {
        const margin = Math.floor((2560 - 1108 - 216 - 340) / 2);
        const start = p.side === "left" ? 216 + 340 : 2560 - margin;
        expect(p.left).toBeGreaterThanOrEqual(start);
        expect(p.left + p.width).toBeLessThanOrEqual(start + margin + 1);
        expect(p.width).toBeGreaterThanOrEqual(110);
        expect(p.width).toBeLessThanOrEqual(220);
        expect(Math.abs(p.rotate)).toBeLessThanOrEqual(18);
        expect(p.top).toBeGreaterThanOrEqual(60);
        expect(p.top + p.width).toBeLessThanOrEqual(1400 - 60 + 1);
      }
    }
  });

  it("lays a path out the same way every time, and another path differently", () => {
    const a = backdropLayout("p1", URLS, 1920, 1000);
    expect(backdropLayout("p1", URLS, 1920, 1000)).toEqual(a);
    expect(backdropLayout("p2", URLS, 1920, 1000)).not.toEqual(a);
    expect(backdropLayout("p1", [], 1920, 1000)).toEqual([]);
  });
});
