// Cover definitions derived from a title: the same text gives the same cover everywhere. The
// order of the random draws is part of the format (changing it changes every cover).
import chroma from "chroma-js";
import {
  ACCENTS,
  COMMON_LAYOUTS,
  DOMAINS,
  HARMONIES,
  HARMONY_ORDER,
  INKS,
  MOTIFS,
  PRESETS,
  RARE_LAYOUTS,
  SUBTITLES,
  BOOK_HUES,
  type Archetype,
  type Aspect,
  type BookHue,
  type ColorLayout,
  type Domain,
  type GraphicKind,
  type Harmony,
  type TitleFamily,
  type Treatment,
} from "./catalogue";
import { fnv1a, normaliseTitle, pick, seededRandom } from "./random";

export interface CoverDefinition {
  id: string;
  styleName: string;
  subject: string;
  archetype: Archetype;
  graphicKind: GraphicKind;
  imprintLabel: string;
  volumeNo: string;
  title: string;
  subtitle: string;
  author?: string;
  series: string;
  meta: "caption" | "series" | "specimen" | "labRecord";
  metaRows?: Array<{ label: string; value: string }>;
  palette: { paper: string; ink: string; bandInk: string; colors: string[] };
  colorLayout: ColorLayout;
  layout: {
    titleFamily: TitleFamily;
    titleWeight: number;
    titleCase: "upper" | "title";
    titleScale: number;
    titleTracking: number;
    titleAlign: "left" | "center";
    graphicInset: number;
    graphicFit: "contain" | "cover";
    graphicPad: number;
    emblemScale: number;
    grain: number;
    edgeWear: number;
    rule: number;
  };
  image: string;
  imageAspect: Aspect;
  imageTreatment: Treatment;
  graphicPrompt?: string;
}

/** The domain of a text: the first whose keywords match, else the one at hash mod 7. */
export function domainFor(text: string, hash: number): Domain {
  return DOMAINS.find((d) => d.pattern.test(text)) ?? DOMAINS[hash % DOMAINS.length]!;
}

const round = (value: number, step: number) => Math.round(value / step) * step;
const fixed = (value: number, digits: number) => Number(value.toFixed(digits));

function harmonyColors(base: string, harmony: Harmony, count: number): string[] {
  const offsets = HARMONIES[harmony];
  const c = chroma(base);
  const all = offsets
    ? offsets.map((o) => c.set("lch.h", ((((c.get("lch.h") || 0) + o) % 360) + 360) % 360).hex())
    : [c.hex(), c.darken(0.9).hex(), c.brighten(0.7).saturate(0.4).hex()];
  return all.slice(0, count);
}

export const bandInkFor = (paper: string, first: string) =>
  chroma.mix(paper, chroma(first).brighten(2.6).desaturate(0.6), 0.7, "lab").hex();

interface CoverInput {
  title: string;
  subtitle?: string;
  author?: string;
  topic?: string;
}

function generate(
  input: CoverInput,
  options: { idPrefix: string; matchText: string; drawSubtitle: boolean },
): CoverDefinition {
  const title = normaliseTitle(input.title);
  const hash = fnv1a(title.toLowerCase());
  const rand = seededRandom(hash);
  const domain = domainFor(options.matchText, hash);
  const subtitle = input.subtitle ?? (options.drawSubtitle ? pick(SUBTITLES, rand()) : "");
  const topic = input.topic ?? domain.subject;
  const volume = 1 + (hash % 98);

  const preset = PRESETS[pick(domain.presets, rand())] ?? PRESETS["dover-apis"]!;
  const motifs = MOTIFS.filter((m) => m.domains.includes(domain.id));
  const motif = motifs.length > 0 && rand() < 0.5 ? pick(motifs, rand()) : null;
  const colorLayout = rand() < 0.8 ? pick(COMMON_LAYOUTS, rand()) : pick(RARE_LAYOUTS, rand());
  const harmony =
    colorLayout === "blocks" ? pick<Harmony>(["triadic", "splitComplementary"], rand()) : pick(HARMONY_ORDER, rand());
  const base = pick(ACCENTS, rand());
  const paperAmount = fixed(round(0.1 + rand() * 0.2, 0.01), 2);
  const meta = rand() < 0.5 ? "caption" : "series";
  const ink = pick(INKS, rand());
  const count =
    colorLayout === "blocks"
      ? 3
      : colorLayout === "bands" || colorLayout === "split"
        ? rand() < 0.5
          ? 1
          : 2
        : rand() < 0.4
          ? 2
          : 1;
  const titleFamily = pick(domain.families, rand());
  const titleWeight = pick([600, 700, 800, 900], rand());
  const titleCase = rand() < 0.5 ? "upper" : "title";
  const titleScale = fixed(round(8 + rand() * 3, 0.1), 1);
  const titleTracking = fixed(round(-0.015 + rand() * 0.035, 0.001), 3);

  const colors = harmonyColors(base, harmony, count);
  const paper = chroma.mix("#efe9db", colors[0]!, paperAmount, "lab").hex();
  const image = `/bookCovers/${motif?.id ?? preset.id}.webp`;
  return {
    id: `${options.idPrefix}${hash.toString(36)}`,
    styleName: `${domain.subject} · ${topic}`,
    subject: `${domain.subject} · ${topic}`,
    archetype: motif ? domain.archetype : preset.archetype,
    graphicKind: motif?.kind ?? preset.kind,
    imprintLabel: `${domain.imprint} · ${String(volume).padStart(2, "0")}`,
    volumeNo: `No. ${volume}`,
    title,
    subtitle,
    author: input.author,
    series: domain.series,
    meta,
    palette: { paper, ink, bandInk: bandInkFor(paper, colors[0]!), colors },
    colorLayout,
    layout: {
      titleFamily,
      titleWeight,
      titleCase,
      titleScale,
      titleTracking,
      titleAlign: preset.align,
      graphicInset: preset.inset,
      graphicFit: preset.fit,
      graphicPad: 4,
      emblemScale: 1,
      grain: preset.grain,
      edgeWear: preset.edge,
      rule: preset.rule,
    },
    image,
    imageAspect: motif?.aspect ?? preset.aspect,
    imageTreatment: motif ? "mask" : preset.treatment,
  };
}

const titleCache = new Map<string, CoverDefinition>();

/** The cover of a book title, memoised per text. */
export function coverForTitle(input: CoverInput): CoverDefinition {
  const key = JSON.stringify([normaliseTitle(input.title).toLowerCase(), input.subtitle, input.author, input.topic]);
  let def = titleCache.get(key);
  if (!def) {
    def = generate(input, {
      idPrefix: "book-",
      matchText: `${normaliseTitle(input.title)} ${input.topic ?? ""}`,
      drawSubtitle: true,
    });
    titleCache.set(key, def);
  }
  return def;
}

const goalCache = new Map<string, CoverDefinition>();

/** The cover of a goal text: first letter capitalised, "Your orrivale" as subtitle. */
export function coverForGoal(goal: string): CoverDefinition {
  const text = normaliseTitle(goal);
  const title = text.charAt(0).toUpperCase() + text.slice(1);
  let def = goalCache.get(title.toLowerCase());
  if (!def) {
    def = generate(
      { title, subtitle: "Your orrivale", topic: "Orrivale" },
      { idPrefix: "orv-", matchText: title, drawSubtitle: false },
    );
    goalCache.set(title.toLowerCase(), def);
  }
  return def;
}

/** A path title without its Markdown: code kept as text, pictures and links by their text, marks dropped. */
export function plainTitle(markdown: string): string {
  return markdown
    .replace(/`([^`]*)`/g, "$1")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^\s{0,3}(#{1,6}\s+|>\s?|[-*+]\s+|\d+[.)]\s+)/gm, "")
    .replace(/(\*\*|__|\*|_|~~)(?=\S)([\s\S]*?\S)\1/g, "$2")
    .replace(/\s+/g, " ")
    .trim();
}

/** The cover of a learning path: its goal cover, tinted toward the user's hue and carrying its picture. */
export function coverForPath(title: string, picture?: string | null, hue?: BookHue | null): CoverDefinition {
  const base = coverForGoal(plainTitle(title) || "Your orrivale");
  let def: CoverDefinition = base;
  if (hue && BOOK_HUES[hue]) {
    const target = BOOK_HUES[hue];
    const colors = base.palette.colors.map((c) => chroma.mix(c, target, 0.38, "lab").hex());
    const paper = chroma.mix(base.palette.paper, target, 0.06, "lab").hex();
    def = { ...def, palette: { ...base.palette, colors, paper, bandInk: bandInkFor(paper, colors[0]!) } };
  }
  if (picture) {
    def = {
      ...def,
      image: picture,
      imageTreatment: "multiply",
      graphicKind: "fill",
      imageAspect: "portrait",
      layout: { ...def.layout, graphicFit: "contain" },
    };
  }
  return def;
}
