// The generator's fixed material: presets, motifs, domains, type families and colour lists.

export type Archetype = "technical" | "practical" | "literary" | "modernist";
export type GraphicKind = "fill" | "emblem";
export type Treatment = "mask" | "multiply";
export type Aspect = "square" | "portrait" | "wide";
export type ColorLayout =
  "full" | "field" | "split" | "bands" | "blocks" | "cap" | "minimal" | "panel" | "spine" | "frame";
export type TitleFamily =
  "grotesk" | "serif" | "didone" | "garalde" | "mono" | "slab" | "deco" | "geometric" | "woodtype" | "typewriter";
export type DomainId = "tech" | "eng" | "sci" | "hum" | "arts" | "biz" | "craft";

export interface Preset {
  id: string;
  archetype: Archetype;
  kind: GraphicKind;
  treatment: Treatment;
  aspect: Aspect;
  align: "left" | "center";
  inset: number;
  fit: "contain" | "cover";
  grain: number;
  edge: number;
  rule: number;
}

const preset = (
  id: string,
  archetype: Archetype,
  kind: GraphicKind,
  treatment: Treatment,
  aspect: Aspect,
  align: "left" | "center",
  inset: number,
  fit: "contain" | "cover",
  grain: number,
  edge: number,
  rule: number,
): Preset => ({ id, archetype, kind, treatment, aspect, align, inset, fit, grain, edge, rule });

export const PRESETS: Record<string, Preset> = Object.fromEntries(
  [
    preset("field-guide-observation", "practical", "fill", "multiply", "portrait", "left", 6, "contain", 0.5, 0.55, 2),
    preset("dover-apis", "technical", "fill", "mask", "square", "left", 7, "contain", 0.4, 0.4, 2),
    preset("bauhaus-consciousness", "modernist", "fill", "multiply", "square", "left", 10, "contain", 0.3, 0.3, 3),
    preset("nasa-ml", "technical", "fill", "multiply", "wide", "left", 6, "contain", 0.45, 0.5, 2),
    preset("penguin-writing", "modernist", "emblem", "mask", "square", "center", 20, "contain", 0.35, 0.4, 2),
    preset("pelican-democracy", "practical", "emblem", "mask", "square", "left", 12, "contain", 0.4, 0.4, 2),
    preset("prentice-circuits", "technical", "fill", "mask", "square", "left", 8, "contain", 0.4, 0.45, 2),
    preset("management-teams", "modernist", "emblem", "multiply", "square", "left", 10, "contain", 0.3, 0.35, 2),
    preset(
      "everyman-first-principles",
      "literary",
      "emblem",
      "mask",
      "portrait",
      "center",
      26,
      "contain",
      0.4,
      0.5,
      1.5,
    ),
    preset("soviet-manufacturing", "modernist", "fill", "multiply", "square", "left", 6, "cover", 0.5, 0.5, 3),
    preset("lab-fermentation", "technical", "fill", "mask", "square", "left", 10, "contain", 0.35, 0.35, 1.5),
    preset("university-mind", "literary", "emblem", "mask", "square", "center", 24, "contain", 0.3, 0.35, 1.5),
    preset("vintage-slow-travel", "literary", "fill", "multiply", "wide", "left", 0, "cover", 0.4, 0.45, 2),
    preset("modern-library-music", "literary", "emblem", "mask", "square", "left", 12, "contain", 0.3, 0.35, 1.5),
    preset("loeb-rhetoric", "literary", "emblem", "mask", "portrait", "center", 28, "contain", 0.4, 0.5, 1.5),
    preset("signet-startup", "modernist", "emblem", "mask", "square", "left", 14, "contain", 0.35, 0.4, 2.5),
    preset("swiss-data", "technical", "fill", "mask", "square", "left", 8, "contain", 0.25, 0.3, 2),
    preset("deco-architecture", "modernist", "emblem", "mask", "portrait", "center", 20, "contain", 0.35, 0.45, 2),
    preset("riso-game-design", "modernist", "fill", "multiply", "square", "left", 10, "contain", 0.3, 0.3, 2),
    preset("whole-earth-botany", "practical", "fill", "multiply", "portrait", "left", 8, "contain", 0.45, 0.5, 1.5),
  ].map((p) => [p.id, p]),
);

export interface Motif {
  id: string;
  kind: GraphicKind;
  aspect: Aspect;
  domains: DomainId[];
}

export const MOTIFS: Motif[] = [
  { id: "motif-satellite", kind: "fill", aspect: "square", domains: ["tech", "eng"] },
  { id: "motif-radar", kind: "emblem", aspect: "square", domains: ["tech", "eng"] },
  { id: "motif-turbine", kind: "fill", aspect: "square", domains: ["eng"] },
  { id: "motif-blueprint-house", kind: "fill", aspect: "square", domains: ["eng", "craft"] },
  { id: "motif-microscope", kind: "emblem", aspect: "square", domains: ["sci"] },
  { id: "motif-atom", kind: "emblem", aspect: "square", domains: ["sci", "tech"] },
  { id: "motif-dna", kind: "fill", aspect: "portrait", domains: ["sci"] },
  { id: "motif-owl", kind: "emblem", aspect: "square", domains: ["hum"] },
  { id: "motif-labyrinth", kind: "emblem", aspect: "square", domains: ["hum"] },
  { id: "motif-theater-masks", kind: "emblem", aspect: "square", domains: ["arts"] },
  { id: "motif-origami-crane", kind: "emblem", aspect: "square", domains: ["arts", "craft"] },
  { id: "motif-compass-rose", kind: "emblem", aspect: "square", domains: ["biz", "craft"] },
  { id: "motif-beehive", kind: "emblem", aspect: "square", domains: ["craft", "sci", "biz"] },
  { id: "motif-hand-plane", kind: "fill", aspect: "wide", domains: ["craft"] },
  { id: "motif-balloon", kind: "fill", aspect: "portrait", domains: ["craft", "hum", "arts"] },
];

export interface Domain {
  id: DomainId;
  subject: string;
  series: string;
  imprint: string;
  archetype: Archetype;
  presets: string[];
  families: TitleFamily[];
  pattern: RegExp;
}

export const DOMAINS: Domain[] = [
  {
    id: "tech",
    subject: "Technology",
    series: "Builder",
    imprint: "SYSTEMS SERIES",
    archetype: "technical",
    presets: ["nasa-ml", "swiss-data", "dover-apis"],
    families: ["mono", "grotesk", "geometric"],
    pattern: /code|program|software|app\b|web|\bai\b|neural|machine learning|\bml\b|data|comput|crypto|robot|api/i,
  },
  {
    id: "eng",
    subject: "Engineering",
    series: "Builder",
    imprint: "ENGINEERING FOUNDATIONS",
    archetype: "technical",
    presets: ["prentice-circuits", "soviet-manufacturing", "dover-apis"],
    families: ["grotesk", "slab", "woodtype"],
    pattern: /engineer|circuit|rocket|bridge|electr|mechan|manufactur|turbine|structur/i,
  },
  {
    id: "sci",
    subject: "Science",
    series: "Investigator",
    imprint: "NATURAL WORLD LIBRARY",
    archetype: "practical",
    presets: ["whole-earth-botany", "field-guide-observation", "lab-fermentation"],
    families: ["serif", "slab", "garalde", "typewriter"],
    pattern: /biolog|chem|physic|astro|geolog|botan|genetic|neuro|science|climate|ocean|mycolog|immun|ornith|anatom/i,
  },
  {
    id: "hum",
    subject: "Humanities",
    series: "Investigator",
    imprint: "CLASSICS LIBRARY",
    archetype: "literary",
    presets: ["everyman-first-principles", "loeb-rhetoric", "university-mind"],
    families: ["serif", "garalde", "didone"],
    pattern: /philosoph|history|ethic|politic|language|linguist|rhetoric|psycholog|french|spanish|latin|classic/i,
  },
  {
    id: "arts",
    subject: "Arts",
    series: "Creator",
    imprint: "THE CREATIVE WORKSHOP",
    archetype: "modernist",
    presets: ["modern-library-music", "riso-game-design", "bauhaus-consciousness"],
    families: ["grotesk", "deco", "geometric", "didone"],
    pattern:
      /music|jazz|piano|guitar|drum|sing|melod|chord|design|art\b|film|writ|photo|paint|game|poetry|animat|ceramic|typograph|screen|danc/i,
  },
  {
    id: "biz",
    subject: "Business",
    series: "Founder",
    imprint: "MANAGEMENT LIBRARY",
    archetype: "modernist",
    presets: ["management-teams", "signet-startup"],
    families: ["grotesk", "slab", "geometric", "woodtype"],
    pattern: /business|startup|market|financ|product|negotiat|sales|leader|econom|pricing|venture|brand/i,
  },
  {
    id: "craft",
    subject: "Craft",
    series: "Practitioner",
    imprint: "FIELD GUIDE SERIES",
    archetype: "practical",
    presets: ["deco-architecture", "vintage-slow-travel", "pelican-democracy", "field-guide-observation"],
    families: ["serif", "slab", "deco", "garalde", "typewriter"],
    pattern:
      /wood|garden|bee|cook|ferment|travel|map|cartogra|furniture|knit|craft|urban|climb|coffee|espresso|roast|brew|\btea\b|farm|crop|harvest|soil|\bbean/i,
  },
];

export const TITLE_FAMILIES: Record<TitleFamily, string> = {
  grotesk: "'Archivo', 'Helvetica Neue', Arial, sans-serif",
  serif: "'Playfair Display', 'Times New Roman', Georgia, serif",
  didone: "'Bodoni Moda', 'Didot', 'Bodoni MT', Georgia, serif",
  garalde: "'EB Garamond', 'Garamond', 'Times New Roman', serif",
  mono: "'IBM Plex Mono', 'Roboto Mono', Menlo, monospace",
  slab: "'Roboto Slab', 'Rockwell', Georgia, serif",
  deco: "'Josefin Sans', 'Neutraface 2 Display', 'Century Gothic', sans-serif",
  geometric: "'Jost', 'Futura', 'Century Gothic', sans-serif",
  woodtype: "'Oswald', 'Haettenschweiler', 'Arial Narrow', sans-serif",
  typewriter: "'Special Elite', 'American Typewriter', 'Courier New', monospace",
};

export const INKS = ["#1a1a17", "#181712", "#20201b", "#241f18"];
export const ACCENTS = [
  "#b95224",
  "#fe5740",
  "#c8482f",
  "#d2691e",
  "#cb9800",
  "#dbad3d",
  "#499937",
  "#4a5d3a",
  "#2f5a3b",
  "#2b6a72",
  "#2b5a8c",
  "#39396c",
  "#1f4e79",
  "#6a4a6e",
  "#7a3b5e",
  "#8c3b3b",
];
export const COMMON_LAYOUTS: ColorLayout[] = ["full", "field", "split", "bands", "blocks", "cap"];
export const RARE_LAYOUTS: ColorLayout[] = ["minimal", "panel", "spine", "frame"];

export type Harmony = "complementary" | "splitComplementary" | "triadic" | "analogous" | "monochrome";
export const HARMONIES: Record<Harmony, number[] | null> = {
  complementary: [0, 180, 180],
  splitComplementary: [0, 150, 210],
  triadic: [0, 120, 240],
  analogous: [0, 32, -32],
  monochrome: null,
};
export const HARMONY_ORDER: Harmony[] = ["complementary", "splitComplementary", "triadic", "analogous", "monochrome"];

export const SUBTITLES = [
  "A practical introduction",
  "Principles and practice",
  "From first principles",
  "Foundations and frontiers",
  "A field guide",
  "Notes and methods",
  "Theory and application",
  "A modern primer",
  "Craft and technique",
  "Ideas that matter",
  "A working guide",
];

export const BOOK_HUES = {
  blue: "#020279",
  green: "#418631",
  amber: "#ae8732",
  purple: "#514269",
  red: "#aa442d",
  teal: "#275b62",
} as const;
export type BookHue = keyof typeof BOOK_HUES;
export const ACCENT_NAME_HUES: Record<string, BookHue> = {
  blue: "blue",
  green: "green",
  gold: "amber",
  taupe: "amber",
  red: "red",
  navy: "purple",
};
