import chroma from "chroma-js";
import { describe, expect, it } from "vitest";
import { archiveEditionPalette } from "./archive-palette";
import { DOMAINS } from "./catalogue";
import { coverForGoal, coverForPath, coverForTitle, domainFor, plainTitle } from "./cover-definition";
import { pickContrast } from "./contrast";
import { fnv1a, seededRandom } from "./random";

describe("the title hash", () => {
  it.each([
    ["", 0x811c9dc5],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
  ])("FNV-1a of %j is %d", (text, hash) => expect(fnv1a(text)).toBe(hash));

  it("hashes code points, not UTF-16 halves", () => {
    const astral = "\u{1F600}";
    let manual = 2166136261;
    manual = Math.imul(manual ^ 0x1f600, 16777619) >>> 0;
    expect(fnv1a(astral)).toBe(manual);
  });
});

describe("the seeded sequence", () => {
  it("repeats for a seed, differs between seeds, and stays in [0, 1)", () => {
    const a = seededRandom(42);
    const b = seededRandom(42);
    const c = seededRandom(43);
    const first = Array.from({ length: 1000 }, () => a());
    expect(Array.from({ length: 1000 }, () => b())).toEqual(first);
    expect(Array.from({ length: 5 }, () => c())).not.toEqual(first.slice(0, 5));
    expect(first.every((x) => x >= 0 && x < 1)).toBe(true);
    // Spread over the range, not stuck in a corner.
    expect(first.filter((x) => x < 0.5).length).toBeGreaterThan(400);
    expect(first.filter((x) => x < 0.5).length).toBeLessThan(600);
  });
});

describe("domains", () => {
  it.each([
    ["Intro to capital markets", "tech"],
    ["Rocket engines", "eng"],
    ["Mycology at home", "sci"],
    ["Latin for beginners", "hum"],
    ["Jazz piano voicings", "arts"],
    ["Pricing your first venture", "biz"],
    ["Sourdough and fermentation", "craft"],
  ])("%j belongs to %s", (title, domain) =>
    expect(coverForTitle({ title }).subject.split(" · ")[0]).toBe(DOMAINS.find((d) => d.id === domain)!.subject),
  );

  it("a title without keywords takes the domain at hash mod 7", () => {
    for (const title of ["Quiet mornings", "Zebra", "The long way round"]) {
      const hash = fnv1a(title.toLowerCase());
      expect(domainFor(title, hash)).toBe(DOMAINS[hash % 7]);
      expect(coverForTitle({ title }).subject.startsWith(DOMAINS[hash % 7]!.subject)).toBe(true);
    }
  });
});

describe("cover definitions", () => {
  it("case and spacing do not change a cover", () => {
    expect(coverForTitle({ title: "  Learn   Rust " })).toEqual({
      ...coverForTitle({ title: "learn rust" }),
      title: "Learn Rust",
    });
    expect(coverForGoal("  learn   rust ")).toEqual(coverForGoal("Learn rust"));
  });

  // A frozen record of the draws: any change in their order or arithmetic changes these covers.
  it("keeps its draw order", () => {
    const summary = (title: string) => {
      const d = coverForTitle({ title });
      return [
        d.id,
        d.subtitle,
        d.colorLayout,
        d.palette.colors,
        d.palette.paper,
        d.meta,
        d.palette.ink,
        d.layout.titleFamily,
        d.layout.titleWeight,
        d.layout.titleCase,
        d.layout.titleScale,
        d.layout.titleTracking,
        d.image,
      ];
    };
    expect(["Learn Rust", "Intro to capital markets", "Quiet mornings"].map(summary)).toMatchSnapshot();
  });

  it("a goal cover has its own id prefix, subtitle and topic, and no author", () => {
    const d = coverForGoal("learn to sail");
    expect(d.id.startsWith("orv-")).toBe(true);
    expect(d.title).toBe("Learn to sail");
    expect(d.subtitle).toBe("Your orrivale");
    expect(d.styleName.endsWith(" · Orrivale")).toBe(true);
    expect(d.author).toBeUndefined();
  });

  it("a path cover drops Markdown, leans toward the user's hue and carries its picture", () => {
    expect(plainTitle("## Learn **`Rust`** with [the book](https://x.test) ![pic](y.png)")).toBe(
      "Learn Rust with the book pic",
    );
    const plain = coverForPath("Learn Rust");
    const tinted = coverForPath("Learn Rust", "https://img.test/c.png", "teal");
    expect(tinted.palette.colors.map((c) => chroma.deltaE(c, "#275b62"))[0]).toBeLessThan(
      chroma.deltaE(plain.palette.colors[0]!, "#275b62"),
    );
    expect(tinted).toMatchObject({
      image: "https://img.test/c.png",
      imageTreatment: "multiply",
      graphicKind: "fill",
      imageAspect: "portrait",
    });
  });
});

describe("contrast", () => {
  it("picks the first candidate that reaches the ratio, else the best", () => {
    expect(pickContrast(["#777777", "#000000", "#111111"], "#ffffff", 4.5)).toBe("#000000");
    expect(pickContrast(["#eeeeee", "#dddddd"], "#ffffff", 4.5)).toBe("#dddddd");
  });

  it.each(["Learn Rust", "Intro to capital markets", "Jazz piano voicings", "Quiet mornings", "Mycology at home"])(
    "the archive edition of %j reads in both modes",
    (title) => {
      const def = coverForTitle({ title });
      for (const mode of ["light", "dark"] as const) {
        const v = archiveEditionPalette(def, mode);
        const ground =
          mode === "dark"
            ? chroma.mix(v["--edition-paper"]!, v["--edition-ink"]!, 0.09, "lab").hex()
            : v["--edition-paper"]!;
        // The secondary text reaches 7:1, or, where twelve 18 % steps toward the ink cannot get
        // there (a dark paper's ink itself reads at about 6:1), the twelfth step stands.
        const secondary = v["--edition-text-secondary"]!;
        if (chroma.contrast(secondary, ground) < 7) {
          let twelfth = chroma.mix(v["--edition-ink"]!, v["--edition-paper"]!, 0.24, "lab").hex();
          for (let i = 0; i < 12; i++) twelfth = chroma.mix(twelfth, v["--edition-ink"]!, 0.18, "lab").hex();
          expect(mode).toBe("dark");
          expect(secondary).toBe(twelfth);
        }
        expect(chroma.contrast(v["--edition-text-tertiary"]!, ground)).toBeGreaterThanOrEqual(4.5);
        expect(chroma.contrast(v["--edition-accent-ui"]!, v["--edition-paper"]!)).toBeGreaterThanOrEqual(3);
        expect(Boolean(v["--edition-accent-label"])).toBe(mode === "dark");
      }
    },
  );
});
