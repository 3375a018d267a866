// The "archive" edition of a cover: its palette as page-wide custom properties, every text and
// accent colour raised until it reads on the edition's paper.
import chroma from "chroma-js";
import { TITLE_FAMILIES } from "./catalogue";
import type { CoverDefinition } from "./cover-definition";
import { accentOn, raiseToward } from "./contrast";

const mix = (a: string, b: string, ratio: number) => chroma.mix(a, b, ratio, "lab").hex();

export function archiveEditionPalette(def: CoverDefinition, mode: "light" | "dark"): Record<string, string> {
  const dark = mode === "dark";
  const { palette } = def;
  const paper = dark ? mix("#2e2e2e", palette.paper, 0.1) : mix("#f1ece1", palette.paper, 0.35);
  const ink = dark ? mix("#ececec", paper, 0.12) : palette.ink;
  const accentBase = palette.colors[0] ?? palette.ink;
  const ground = dark ? mix(paper, ink, 0.09) : paper;

  const accentUi = accentOn(accentBase, paper);
  const accent = raiseToward(accentUi, ink, ground, 4.5);
  const wash = mix(accentUi, paper, 0.86);
  const vars: Record<string, string> = {
    "--edition-paper": paper,
    "--edition-ink": ink,
    "--edition-title-family": TITLE_FAMILIES[def.layout.titleFamily],
    "--edition-text-secondary": raiseToward(mix(ink, paper, 0.24), ink, ground, 7),
    "--edition-text-tertiary": raiseToward(mix(ink, paper, 0.44), ink, ground, 4.5),
    "--edition-accent-ui": accentUi,
    "--edition-accent": accent,
    "--edition-accent-wash": wash,
    "--edition-accent-strong": raiseToward(accent, ink, wash, 4.5),
    "--edition-button-ink": dark ? mix(paper, ink, 0.2) : raiseToward(ink, "#000000", paper, 7),
    "--edition-accent-fill": dark ? raiseToward(accentUi, paper, ink, 4.5) : raiseToward(accentUi, ink, paper, 7),
  };
  if (dark) {
    vars["--edition-accent-label"] = ink;
    vars["--edition-button-label"] = ink;
  }
  for (let i = 0; i < 3; i++) {
    const given = palette.colors[i];
    const c =
      given ??
      chroma(accentBase)
        .set("lch.h", ((((chroma(accentBase).get("lch.h") || 0) + 120 * i) % 360) + 360) % 360)
        .hex();
    vars[`--edition-viz-${i + 1}`] = accentOn(c, paper);
  }
  return vars;
}
