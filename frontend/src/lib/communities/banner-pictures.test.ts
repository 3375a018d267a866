// The shipped banner pictures against the presets: one 960 × 320 WebP per preset under
// public/community-banners, and nothing else there.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { webpInfo } from "../shared/webp-info";
import { BANNER_PRESETS, presetName, presetUrl } from "./banners";

const folder = join(import.meta.dirname, "..", "..", "..", "public", "community-banners");

describe("the banner pictures", () => {
  it("are exactly the presets, one WebP each, at the address the presets name", () => {
    expect(readdirSync(folder).sort()).toEqual(BANNER_PRESETS.map((p) => `${p}.webp`).sort());
    expect(presetUrl("language-arts")).toBe("/community-banners/language-arts.webp");
    expect(BANNER_PRESETS.map(presetName)).toContain("Language Arts");
  });

  it.each(BANNER_PRESETS)("%s is a small 960 × 320 WebP", (preset) => {
    const bytes = readFileSync(join(folder, `${preset}.webp`));
    expect(webpInfo(bytes)).toMatchObject({ width: 960, height: 320 });
    expect(bytes.length).toBeLessThan(60_000);
  });
});
