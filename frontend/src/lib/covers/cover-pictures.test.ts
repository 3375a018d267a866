// The shipped cover pictures against the catalogue: every preset and motif has its WebP under
// public/bookCovers, shaped for its aspect and, for the masked ones, with a transparent ground.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { webpInfo } from "../shared/webp-info";
import { MOTIFS, PRESETS, type Aspect } from "./catalogue";

const folder = join(import.meta.dirname, "..", "..", "..", "public", "bookCovers");

const ratio: Record<Aspect, number> = { square: 1, portrait: 3 / 4, wide: 3 / 2 };

const pictures = [
  ...Object.values(PRESETS).map((p) => ({ id: p.id, aspect: p.aspect, mask: p.treatment === "mask" })),
  ...MOTIFS.map((m) => ({ id: m.id, aspect: m.aspect, mask: true })),
];

describe("the cover pictures", () => {
  it("are exactly the catalogue's presets and motifs, one WebP each", () => {
    const shipped = readdirSync(folder).sort();
    expect(shipped).toEqual(pictures.map((p) => `${p.id}.webp`).sort());
    expect(pictures).toHaveLength(35);
  });

  it.each(pictures)("$id is a $aspect WebP, small, with alpha where it is a mask", ({ id, aspect, mask }) => {
    const bytes = readFileSync(join(folder, `${id}.webp`));
    const info = webpInfo(bytes);
    expect(info.width / info.height).toBeCloseTo(ratio[aspect], 2);
    expect(Math.max(info.width, info.height)).toBeGreaterThanOrEqual(320);
    expect(bytes.length).toBeLessThan(40_000);
    if (mask) expect(info.alpha).toBe(true);
  });
});
