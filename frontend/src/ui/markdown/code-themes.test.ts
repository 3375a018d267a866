import chroma from "chroma-js";
import { describe, expect, it } from "vitest";
import { CODE_THEMES, TOKEN_CONTRAST, readableColor } from "./code-themes";

describe("code theme colours", () => {
  it.each(Object.values(CODE_THEMES).map((t) => [t.label, t] as const))(
    "every token and editor colour of %s reads on its background",
    (_label, theme) => {
      const { background } = theme.editor;
      const faint: string[] = [];
      for (const [key, style] of Object.entries(theme.tokens))
        if (typeof style.color === "string" && chroma.valid(style.color) && chroma.contrast(style.color, background) < TOKEN_CONTRAST)
          faint.push(`${key} ${style.color}`);
      for (const key of ["keyword", "name", "literal", "string", "comment", "invalid"] as const)
        if (chroma.contrast(theme.editor[key], background) < TOKEN_CONTRAST) faint.push(`editor.${key}`);
      expect(faint).toEqual([]);
    },
  );

  it("keeps a colour that already reads, and brightens a faint one", () => {
    expect(readableColor("#ffffff", "#002b36")).toBe("#ffffff");
    // Solarized's magenta on its dark background: lighter, and still magenta.
    const literal = readableColor("#d33682", "#002b36");
    expect(chroma.contrast(literal, "#002b36")).toBeGreaterThanOrEqual(TOKEN_CONTRAST);
    expect(Math.abs(chroma(literal).get("hsl.h") - chroma("#d33682").get("hsl.h"))).toBeLessThan(15);
    // On a light background a faint grey darkens.
    expect(chroma(readableColor("#aaaaaa", "#ffffff")).luminance()).toBeLessThan(chroma("#aaaaaa").luminance());
    expect(readableColor("inherit", "#002b36")).toBe("inherit");
  });
});
