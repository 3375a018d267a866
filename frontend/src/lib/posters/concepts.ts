/**
 * Poster concepts: the model of one printed bill, the 96 sample bills of made-up local clubs
 * that paper the street (two per design family), and the eight of them that groups use as
 * invite templates.
 */
import type { FaceKey } from "./fonts";
import { fnv1a32 } from "./hash";

export const FAMILIES = [
  "woodtype",
  "circus",
  "hatch",
  "litho",
  "nouveau",
  "secession",
  "plakat",
  "futurism",
  "constructivism",
  "dada",
  "bauhaus",
  "deco",
  "destijl",
  "wpa",
  "swiss",
  "hofmann",
  "polish",
  "cuban",
  "bass",
  "pushpin",
  "psychedelic",
  "atelier",
  "japanese",
  "newwave",
  "punk",
  "memphis",
  "grunge",
  "scher",
  "gigprint",
  "dutch",
  "bluenote",
  "woodcut",
  "midcentury",
  "boxing",
  "blackletter",
  "opart",
  "brutalist",
  "acid",
  "kinetic",
  "riso",
  "newugly",
  "collage",
  "editorial",
  "naive",
  "gradient",
  "badge",
  "newsprint",
  "pixel",
] as const;
export type Family = (typeof FAMILIES)[number];

export const LAYOUTS = [
  "stack",
  "hero",
  "frame",
  "grid",
  "diagonal",
  "geometric",
  "giant",
  "ransom",
  "layered",
  "arc",
  "badge",
  "sunburst",
  "opart",
  "scrawl",
  "brutalist",
  "acid",
  "repeat",
  "tabloid",
  "editorial",
  "split",
] as const;
export type Layout = (typeof LAYOUTS)[number];

export type FieldSource = "down" | "up" | "left" | "diag" | "radial" | "ring";
export type DotShape = "round" | "ellipse" | "square" | "diamond" | "line" | "cross";

export type Screen =
  | { kind: "lines"; lines: number; angle: number }
  | { kind: "dots"; lines: number; angle: number; shape: DotShape; channel?: "c" | "m" | "y" | "k" }
  | { kind: "solid"; tone: [number, number] }
  | { kind: "tone" }
  | { kind: "xerox"; threshold: number; noise: number }
  | { kind: "fm"; scale: number }
  | { kind: "bayer"; scale: number }
  | { kind: "mezzo"; scale: number };

export interface Plate {
  source: FieldSource | { picture: string; channel?: "luma" | "alpha" | "c" | "m" | "y" | "k" };
  plate: Screen;
  ink: "ink" | "a" | "b" | string;
  contrast?: number;
  gamma?: number;
  tone?: [number, number];
  blend?: "multiply" | "normal";
  shift?: [number, number];
  box?: [number, number, number, number];
}

export interface Palette {
  paper: string;
  ink: string;
  a: string;
  b: string;
}

export interface PosterConcept {
  id: string;
  family: Family;
  layout: Layout;
  opts: {
    art?: "top" | "middle" | "bottom" | "full";
    rules?: boolean;
    alt?: boolean;
    ornament?: boolean;
    dir?: "ltr" | "rtl";
    cut?: boolean;
  };
  group: { name: string; kind: string; hood: string; initials: string; logo: string | null; crest: string | null };
  copy: { kicker: string; title: string[]; sub: string; when: string; where: string; extra: string[]; big: string };
  type: {
    display: FaceKey;
    second: FaceKey;
    text: FaceKey;
    upper: boolean;
    track: number;
    weight: number;
    width: number;
    italic: boolean;
  };
  palette: Palette;
  fields: Plate[];
  texture: "grain" | "paper" | "none";
  image: string | null;
  link: string;
  why: string;
}

const PALETTES: Palette[] = [
  { paper: "#f3ead8", ink: "#1d1a17", a: "#d8402b", b: "#2b5fa8" },
  { paper: "#f6f1e4", ink: "#0f2a44", a: "#f0b429", b: "#e4572e" },
  { paper: "#efe6cf", ink: "#3a1f14", a: "#c1272d", b: "#2f6f4f" },
  { paper: "#fbf7ef", ink: "#111111", a: "#ff4f00", b: "#1b4dff" },
  { paper: "#e9f0ea", ink: "#16302b", a: "#e85d75", b: "#f2c14e" },
  { paper: "#f8e8d4", ink: "#2a1b3d", a: "#44a1a0", b: "#f25f5c" },
  { paper: "#111318", ink: "#f4efe6", a: "#ff3864", b: "#2de2e6" },
  { paper: "#fff4e0", ink: "#23395b", a: "#ef6f6c", b: "#8ea604" },
  { paper: "#ece4d8", ink: "#222222", a: "#b5121b", b: "#d9b44a" },
  { paper: "#fdf0f5", ink: "#301934", a: "#ff7eb6", b: "#36c9c6" },
  { paper: "#f1f1ec", ink: "#0b3d2e", a: "#ffb000", b: "#5b3cc4" },
  { paper: "#1f2a44", ink: "#f7f3e9", a: "#f6ae2d", b: "#86bbd8" },
];

const FACES: Array<[FaceKey, FaceKey, FaceKey]> = [
  ["alfa", "oswald", "courier"],
  ["rye", "cinzel", "special"],
  ["sixcaps", "jost", "plexmono"],
  ["ultra", "bodoni", "newsreader"],
  ["abril", "playfair", "fraunces"],
  ["limelight", "poiret", "jost"],
  ["anton", "archivo", "intertight"],
  ["bigshoulders", "oswald", "spacemono"],
  ["russo", "rubikmono", "spacegrotesk"],
  ["bungee", "righteous", "baloo"],
  ["monoton", "syne", "intertight"],
  ["holtwood", "barlowcond", "courier"],
  ["shrikhand", "fredoka", "kalam"],
  ["marker", "caveat", "special"],
  ["unifraktur", "grenze", "newsreader"],
  ["silkscreen", "vt323", "spacemono"],
  ["dmserif", "gloock", "fraunces"],
  ["unbounded", "michroma", "jost"],
];

const FIELDS: FieldSource[] = ["down", "up", "left", "diag", "radial", "ring"];
const SCREENS: Screen[] = [
  { kind: "dots", lines: 48, angle: 45, shape: "round" },
  { kind: "lines", lines: 60, angle: 30 },
  { kind: "fm", scale: 2 },
  { kind: "bayer", scale: 3 },
  { kind: "mezzo", scale: 2 },
  { kind: "xerox", threshold: 0.5, noise: 0.35 },
  { kind: "solid", tone: [0.42, 0.72] },
  { kind: "dots", lines: 36, angle: 15, shape: "diamond", channel: "c" },
  { kind: "tone" },
];

const HOODS = [
  "Junction",
  "Kensington",
  "Bloor West",
  "Liberty",
  "Leslieville",
  "Parkdale",
  "Roncesvalles",
  "Riverside",
  "Cabbagetown",
  "Corktown",
  "Dovercourt",
  "Seaton",
  "Midtown",
  "Harbord",
  "Annex",
  "Dufferin",
];
const CLUBS = [
  "Fiddle Night",
  "Seed Swap",
  "Chess Club",
  "Sketch Walk",
  "Choir",
  "Film Society",
  "Bike Repair",
  "Poetry Slam",
  "Book Club",
  "Board Games",
  "Zine Fair",
  "Jam Session",
  "Running Club",
  "Pottery Hour",
  "Coding Night",
  "Tea Circle",
  "Photo Walk",
  "Open Mic",
  "Quiz League",
  "Knit Night",
  "Salsa Social",
  "Garden Day",
  "Type Club",
  "Radio Hour",
];

const slug = (text: string) =>
  text
    .toLowerCase()
    .replace(/&/g, "and")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");

/** The eight samples that double as invite templates, with their names. */
export const INVITE_POSTER_NAMES: Record<string, string> = {
  "bloor-west-slam": "Public Theater",
  "slow-reading-club": "Swiss editorial",
  "kensington-arm-wrestling": "Fight bill",
  "civic-code-night": "Brutalist",
  "liberty-letterpress": "De Stijl",
  "toronto-type-club": "Basel",
  "sound-bath": "Gradient night",
  "lunchtime-meditation": "Gradient day",
};
export const INVITE_POSTER_TEMPLATES = Object.keys(INVITE_POSTER_NAMES);

const TEMPLATE_SHAPES: Record<
  string,
  { family: Family; layout: Layout; title: string; hood: string; palette: number; faces: number }
> = {
  "bloor-west-slam": {
    family: "scher",
    layout: "stack",
    title: "Poetry Slam",
    hood: "Bloor West",
    palette: 3,
    faces: 6,
  },
  "slow-reading-club": {
    family: "swiss",
    layout: "editorial",
    title: "Slow Reading Club",
    hood: "Harbord",
    palette: 0,
    faces: 16,
  },
  "kensington-arm-wrestling": {
    family: "boxing",
    layout: "tabloid",
    title: "Arm Wrestling",
    hood: "Kensington",
    palette: 8,
    faces: 11,
  },
  "civic-code-night": {
    family: "brutalist",
    layout: "brutalist",
    title: "Civic Code Night",
    hood: "Midtown",
    palette: 3,
    faces: 7,
  },
  "liberty-letterpress": {
    family: "destijl",
    layout: "grid",
    title: "Letterpress",
    hood: "Liberty",
    palette: 1,
    faces: 6,
  },
  "toronto-type-club": { family: "hofmann", layout: "split", title: "Type Club", hood: "Annex", palette: 10, faces: 2 },
  "sound-bath": { family: "gradient", layout: "hero", title: "Sound Bath", hood: "Riverside", palette: 6, faces: 17 },
  "lunchtime-meditation": {
    family: "gradient",
    layout: "arc",
    title: "Lunchtime Meditation",
    hood: "Corktown",
    palette: 9,
    faces: 17,
  },
};

interface Shape {
  id: string;
  family: Family;
  layout: Layout;
  title: string;
  hood: string;
  palette: number;
  faces: number;
}

function concept(shape: Shape, n: number): PosterConcept {
  const h = fnv1a32(shape.id);
  const [display, second, text] = FACES[shape.faces % FACES.length]!;
  const words = shape.title.split(" ");
  return {
    id: shape.id,
    family: shape.family,
    layout: shape.layout,
    opts: {
      art: (["top", "middle", "bottom", "full"] as const)[h % 4],
      rules: (h & 16) !== 0,
      cut: shape.layout === "ransom",
    },
    group: {
      name: `${shape.hood} ${shape.title}`,
      kind: "Club",
      hood: shape.hood,
      initials: words
        .map((w) => w[0])
        .join("")
        .slice(0, 2)
        .toUpperCase(),
      logo: null,
      crest: null,
    },
    copy: {
      kicker: `${shape.hood} presents`,
      title: [shape.title],
      sub: `Every ${["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"][n % 7]} at the ${["library", "community hall", "corner café", "old firehall", "park shelter"][h % 5]}. All welcome.`,
      when: `${7 + (h % 3)} pm`,
      where: shape.hood,
      extra: ["Free", "Bring a friend"],
      big: shape.title[0] ?? "A",
    },
    type: {
      display,
      second,
      text,
      upper: (h & 1) === 0,
      track: ((h >>> 3) % 5) / 100,
      weight: 400 + ((h >>> 5) % 6) * 100,
      width: 100,
      italic: (h & 64) !== 0 && shape.family === "nouveau",
    },
    palette: PALETTES[shape.palette % PALETTES.length]!,
    fields: [
      {
        source: FIELDS[h % FIELDS.length]!,
        plate: SCREENS[(h >>> 8) % SCREENS.length]!,
        ink: (h & 2) === 0 ? "a" : "b",
        contrast: 1.2,
        gamma: 1,
      },
    ],
    texture: (h & 4) === 0 ? "grain" : "paper",
    image: null,
    link: "orrivale.com",
    why: `${shape.family} bill, ${shape.layout} layout`,
  };
}

function sampleShapes(): Shape[] {
  const shapes: Shape[] = [];
  let club = 0;
  FAMILIES.forEach((family, f) => {
    const layouts = [LAYOUTS[f % LAYOUTS.length]!, LAYOUTS[(f * 7 + 3) % LAYOUTS.length]!];
    const fixed = [...Object.entries(TEMPLATE_SHAPES)]
      .filter(([, s]) => s.family === family)
      .map(([id, s]) => ({ id, ...s }));
    for (let k = 0; k < 2; k++) {
      const t = fixed[k];
      if (t) shapes.push(t);
      else {
        // Every neighbourhood meets every club at most once: the pair walks both lists.
        const title = CLUBS[club % CLUBS.length]!;
        const hood = HOODS[(club + Math.floor(club / CLUBS.length)) % HOODS.length]!;
        club++;
        shapes.push({
          id: slug(`${hood} ${title}`),
          family,
          layout: layouts[k]!,
          title,
          hood,
          palette: f + k * 5,
          faces: f + k,
        });
      }
    }
  });
  return shapes;
}

/** The 96 sample bills, two per family. */
export const SAMPLE_POSTERS: readonly PosterConcept[] = sampleShapes().map(concept);

export const isInvitePosterTemplate = (id: unknown): id is string =>
  typeof id === "string" && Object.prototype.hasOwnProperty.call(INVITE_POSTER_NAMES, id);

export const automaticPosterTemplate = (groupId: string) =>
  INVITE_POSTER_TEMPLATES[fnv1a32(groupId) % INVITE_POSTER_TEMPLATES.length]!;

export const invitePosterTemplate = (groupId: string, chosen: string | null | undefined) =>
  isInvitePosterTemplate(chosen) ? chosen : automaticPosterTemplate(groupId);

export function invitePosterLabel(settings: {
  poster?: string | null;
  image?: string | null;
  logo?: string | null;
}): string {
  const base = settings.image
    ? "uploaded"
    : isInvitePosterTemplate(settings.poster)
      ? INVITE_POSTER_NAMES[settings.poster]!
      : "automatic";
  return settings.logo ? `${base}, with logo` : base;
}

export const INVITE_CRESTS = [
  { id: "burst", name: "Burst" },
  { id: "sheriff", name: "Star" },
  { id: "seal", name: "Seal" },
  { id: "quatrefoil", name: "Clover" },
] as const;

export function inviteCrest(groupId: string, chosen: string | null | undefined): string {
  return INVITE_CRESTS.some((c) => c.id === chosen)
    ? chosen!
    : INVITE_CRESTS[fnv1a32(groupId) % INVITE_CRESTS.length]!.id;
}

export const sampleById = (id: string) => SAMPLE_POSTERS.find((c) => c.id === id);
