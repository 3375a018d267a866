import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the build tools
import { rampHex, renderRampsCss } from "../../tools/design-tokens.mjs";
// @ts-expect-error plain JavaScript module of the build tools
import { undefinedNames } from "../../tools/style-names.mjs";
import { cn } from "../lib/shared/cn";

describe("colour ramps", () => {
  it("the style sheet is what the generator writes", () => {
    expect(readFileSync(resolve(import.meta.dirname, "ramps.css"), "utf8")).toBe(renderRampsCss());
  });

  it.each([
    ["stone", "50", "light", "#fefefd"],
    ["blue", "50", "light", "#e4e0e4"],
    ["blue", "700", "light", "#050468"],
    ["stone", "50", "dark", "#2e2e2e"],
    ["blue", "500", "dark", "#5a62d2"],
  ])("%s-%s in the %s theme is %s", (hue, step, theme, hex) => {
    expect(rampHex(hue, step, theme)).toBe(hex);
  });
});

describe("cn", () => {
  it.each([
    {
      name: "a later type class replaces an earlier one",
      input: ["type-body-md", "type-label-sm"],
      out: "type-label-sm",
    },
    {
      name: "type classes do not disturb other utilities",
      input: ["p-4 type-heading-md", "text-text-secondary"],
      out: "p-4 type-heading-md text-text-secondary",
    },
    {
      name: "objects and arrays with falsy parts",
      input: [{ "type-body-sm": true, hidden: false }, ["gap-2", null, undefined, ""]],
      out: "type-body-sm gap-2",
    },
    { name: "later utilities of one kind win", input: ["p-2", "p-4"], out: "p-4" },
  ])("$name", ({ input, out }) => {
    expect(cn(...input)).toBe(out);
  });
});

describe("style names", () => {
  const sheet = [
    "tokens.css",
    ":root { --color-paper: #fff; } @utility type-body-md { font: 1rem sans-serif; } /* --color-prose */",
  ];
  it.each([
    { name: "a defined token and type class", code: 'cn("type-body-md bg-(--color-paper)")', missing: [] },
    {
      name: "an undefined token in a class",
      code: 'cn("bg-(--color-surface-selected)")',
      missing: ["--color-surface-selected"],
    },
    {
      name: "a fallback does not define it",
      code: 'css = "var(--color-accent, #8b5cf6)"',
      missing: ["--color-accent"],
    },
    { name: "an undefined type class", code: 'cn("type-caption p-2")', missing: ["type-caption"] },
    { name: "a property set at run time", code: 'el.style.setProperty("--w", "1px"); css = "var(--w)"', missing: [] },
    { name: "a family set from a template", code: "v[`--viz-${i}`] = c; css = 'var(--viz-2)'", missing: [] },
    { name: "a name built in a template", code: "css = `var(--color-${hue}-500)`", missing: [] },
    { name: "Tailwind's own properties", code: 'css = "var(--tw-ring-color) var(--spacing)"', missing: [] },
  ])("$name", ({ code, missing }) => {
    const found = undefinedNames([sheet, ["Widget.tsx", code]]).map(([name]: [string]) => name);
    expect(found).toEqual(missing);
  });
});
