// The fixed imprints of the older book (`Book`) and the small rules it draws by.

export type BookSize = "sheet" | "md" | "sm" | "xs" | "list";

export interface Imprint {
  /** The category shown when a book names none. */
  category: string;
  hue: "blue" | "green" | "amber" | "purple" | "red" | "teal";
  /** Name of the sheet colour token, `--color-imprint-<name>`. */
  name: string;
}

export const IMPRINTS: readonly Imprint[] = [
  { category: "Technology", hue: "blue", name: "technology" },
  { category: "Science", hue: "green", name: "science" },
  { category: "Business", hue: "amber", name: "business" },
  { category: "Design", hue: "purple", name: "design" },
  { category: "History", hue: "red", name: "history" },
  { category: "Language", hue: "teal", name: "language" },
];

/** The imprint of an index, modulo 6 (negative and fractional indexes included). */
export function imprintAt(index: number): Imprint {
  const n = Number.isFinite(index) ? Math.trunc(index) : 0;
  return IMPRINTS[((n % IMPRINTS.length) + IMPRINTS.length) % IMPRINTS.length]!;
}

/** The imprint's key colour: step 800 of its hue. */
export const imprintKey = (imprint: Imprint) => `var(--color-${imprint.hue}-800)`;
/** The imprint's sheet colour token. */
export const imprintSheet = (imprint: Imprint) => `var(--color-imprint-${imprint.name})`;

/**
 * A key colour as the book paints it: a token name ("--color-red-600", "color-red-600" or
 * "red-600") becomes that colour token; anything else is a CSS colour used as given.
 */
export function keyColourValue(key: string): string {
  const k = key.trim();
  if (/^--[\w-]+$/.test(k)) return `var(${k})`;
  if (/^color-[\w-]+$/.test(k)) return `var(--${k})`;
  if (/^[a-z]+-\d{2,3}$/.test(k)) return `var(--color-${k})`;
  return k;
}

/** A count of the medium book: the value and the word after it, unless the value has the word. */
export function countLabel(value: number | string, word: "pages" | "plates"): string {
  const text = String(value).trim();
  return text.toLowerCase().includes(word) ? text : `${text} ${word}`;
}

/** The meta line: the category, else the subtitle, else the imprint's category. */
export function bookMeta(category: string | undefined, subtitle: string | undefined, imprint: Imprint): string {
  return category?.trim() || subtitle?.trim() || imprint.category;
}
