// The shipped cover pictures against the catalogue: every preset and motif has its WebP under
// public/bookCovers, shaped for its aspect and, for the masked ones, with a transparent ground.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { MOTIFS, PRESETS, type Aspect } from "./catalogue";

const folder = join(import.meta.dirname, "..", "..", "..", "public", "bookCovers");

interface WebpInfo {
  width: number;
  height: number;
  alpha: boolean;
}

/** Size and alpha flag from a WebP file's header (extended, lossless or plain lossy). */
function webpInfo(bytes: Buffer): WebpInfo {
  if (bytes.toString("latin1", 0, 4) !== "RIFF" || bytes.toString("latin1", 8, 12) !== "WEBP")
    throw new Error("not a WebP file");
  const chunk = bytes.toString("latin1", 12, 16);
  if (chunk === "VP8X") {
    const flags = bytes[20]!;
    return { width: 1 + bytes.readUIntLE(24, 3), height: 1 + bytes.readUIntLE(27, 3), alpha: (flags & 0x10) !== 0 };
  }
  if (chunk === "VP8L") {
    const bits = bytes.readUInt32LE(21);
    return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >> 14) & 0x3fff), alpha: ((bits >> 28) & 1) === 1 };
  }
  if (chunk === "VP8 ")
    return { width: bytes.readUInt16LE(26) & 0x3fff, height: bytes.readUInt16LE(28) & 0x3fff, alpha: false };
  throw new Error(`unknown WebP chunk ${chunk}`);
}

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
