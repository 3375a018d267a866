// The contrast rules of covers and archive editions, over chroma.js's colour operations
// (Lab lightness moves 18 per darken/brighten step, WCAG 2 contrast ratios).
import chroma from "chroma-js";

export const contrast = (a: string, b: string) => chroma.contrast(a, b);

/** The first candidate reaching the ratio against the background, else the highest (first on ties). */
export function pickContrast(candidates: readonly string[], background: string, threshold: number): string {
  let best = candidates[0]!;
  let bestRatio = -1;
  for (const c of candidates) {
    const ratio = contrast(c, background);
    if (ratio >= threshold) return c;
    if (ratio > bestRatio) {
      best = c;
      bestRatio = ratio;
    }
  }
  return best;
}

/** Darkens (on a light paper) or brightens (on a dark one) by 0.35 at a time, at most 12 times, until 3:1. */
export function accentOn(accent: string, paper: string, ratio = 3): string {
  const lightPaper = chroma(paper).luminance() > 0.5;
  let c = chroma(accent);
  for (let i = 0; i < 12 && chroma.contrast(c, paper) < ratio; i++) c = lightPaper ? c.darken(0.35) : c.brighten(0.35);
  return c.hex();
}

/** Mixes a colour 18 % toward `toward`, at most 12 times, while its contrast with `against` is below the ratio. */
export function raiseToward(color: string, toward: string, against: string, ratio: number): string {
  let c = color;
  for (let i = 0; i < 12 && chroma.contrast(c, against) < ratio; i++) c = chroma.mix(c, toward, 0.18, "lab").hex();
  return c;
}
