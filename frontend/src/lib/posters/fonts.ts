/** The poster faces: the CSS family, the web-font family (axis ranges where variable) and `fit`. */
export interface PosterFace {
  css: string;
  google: string;
  /** Average glyph width per unit of size, for sizing display titles. */
  fit: number;
}

const face = (css: string, fit: number, axes = ""): PosterFace => ({ css, google: axes ? `${css}:${axes}` : css, fit });

export const FONTS = {
  alfa: face("Alfa Slab One", 0.72),
  rye: face("Rye", 0.8),
  sixcaps: face("Six Caps", 0.26),
  ultra: face("Ultra", 0.9),
  holtwood: face("Holtwood One SC", 1.05),
  abril: face("Abril Fatface", 0.62),
  playfair: face("Playfair Display", 0.58, "wght@400..900"),
  bodoni: face("Bodoni Moda", 0.56, "wght@400..900"),
  cinzel: face("Cinzel", 0.7, "wght@400..900"),
  federo: face("Federo", 0.6),
  italiana: face("Italiana", 0.5),
  limelight: face("Limelight", 0.7),
  poiret: face("Poiret One", 0.55),
  monoton: face("Monoton", 1.05),
  bowlby: face("Bowlby One", 0.85),
  bigshoulders: face("Big Shoulders Display", 0.42, "wght@100..900"),
  oswald: face("Oswald", 0.45, "wght@200..700"),
  anton: face("Anton", 0.44),
  russo: face("Russo One", 0.7),
  rubikmono: face("Rubik Mono One", 0.95),
  jost: face("Jost", 0.55, "wght@100..900"),
  archivo: face("Archivo", 0.58, "wdth,wght@62..125,100..900"),
  archivoblack: face("Archivo Black", 0.72),
  intertight: face("Inter Tight", 0.55, "wght@100..900"),
  anybody: face("Anybody", 0.6, "wdth,wght@50..150,100..900"),
  bricolage: face("Bricolage Grotesque", 0.58, "wght@200..800"),
  fraunces: face("Fraunces", 0.6, "wght@100..900"),
  newsreader: face("Newsreader", 0.52, "wght@200..800"),
  caveat: face("Caveat", 0.42, "wght@400..700"),
  marker: face("Permanent Marker", 0.66),
  londrina: face("Londrina Solid", 0.5),
  shrikhand: face("Shrikhand", 0.78),
  bungee: face("Bungee", 0.8),
  bungeeshade: face("Bungee Shade", 0.92),
  righteous: face("Righteous", 0.62),
  special: face("Special Elite", 0.62),
  courier: face("Courier Prime", 0.6),
  plexmono: face("IBM Plex Mono", 0.6),
  spacemono: face("Space Mono", 0.62),
  spacegrotesk: face("Space Grotesk", 0.58, "wght@300..700"),
  syne: face("Syne", 0.66, "wght@400..800"),
  unbounded: face("Unbounded", 0.82, "wght@200..900"),
  michroma: face("Michroma", 0.9),
  zendots: face("Zen Dots", 0.88),
  unifraktur: face("UnifrakturMaguntia", 0.55),
  grenze: face("Grenze Gotisch", 0.5, "wght@100..900"),
  silkscreen: face("Silkscreen", 0.85),
  vt323: face("VT323", 0.45),
  stencil: face("Stardos Stencil", 0.6),
  fredoka: face("Fredoka", 0.6, "wght@300..700"),
  baloo: face("Baloo 2", 0.56, "wght@400..800"),
  kalam: face("Kalam", 0.55),
  dmserif: face("DM Serif Display", 0.56),
  gloock: face("Gloock", 0.6),
  ruslan: face("Ruslan Display", 0.7),
  josefin: face("Josefin Sans", 0.54, "wght@100..700"),
  barlowcond: face("Barlow Condensed", 0.42),
  alt: face("Rock Salt", 0.9),
  sancreek: face("Sancreek", 0.7),
  ewert: face("Ewert", 0.9),
} satisfies Record<string, PosterFace>;

export type FaceKey = keyof typeof FONTS;

const SHEET = "https://fonts.googleapis.com/css2?";

/** Two stylesheet addresses for the faces' unique families, split in halves. */
export function googleFontHrefs(keys: readonly FaceKey[]): string[] {
  const families = [...new Set(keys.map((k) => FONTS[k].google))];
  if (families.length === 0) return [];
  const half = Math.ceil(families.length / 2);
  return [families.slice(0, half), families.slice(half)]
    .filter((part) => part.length > 0)
    .map(
      (part) =>
        `${SHEET}${part.map((f) => `family=${encodeURIComponent(f).replace(/%20/g, "+")}`).join("&")}&display=swap`,
    );
}

/** How long a poster waits for its faces before it shows in the fallback faces. */
export const FACE_WAIT_MS = 3_000;

/**
 * Adds the stylesheets of the faces not yet on the page, and resolves once the three faces are
 * loaded (each at 16 px) or the wait is over, whichever is first: a poster always comes up.
 */
export function ensurePosterFaces(keys: readonly FaceKey[], waitMs = FACE_WAIT_MS): Promise<void> {
  if (typeof document === "undefined") return Promise.resolve();
  const sheets = googleFontHrefs(keys).map((href) => {
    let link = [...document.head.querySelectorAll<HTMLLinkElement>("link[data-poster-faces]")].find(
      (l) => l.href === href,
    );
    if (!link) {
      link = document.createElement("link");
      link.rel = "stylesheet";
      link.href = href;
      link.dataset.posterFaces = "";
      document.head.appendChild(link);
    }
    return link;
  });
  const faces = () =>
    Promise.all(
      [...new Set(keys)].map((k) => document.fonts?.load(`16px "${FONTS[k].css}"`).catch(() => []) ?? []),
    ).then(() => undefined);
  const loads = fontSheetsReady(sheets).then(faces);
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    void loads.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

const settled = new WeakSet<HTMLLinkElement>();

/** Resolves when every stylesheet has loaded or failed. */
export function fontSheetsReady(links: readonly HTMLLinkElement[]): Promise<void> {
  return Promise.all(
    links.map(
      (link) =>
        new Promise<void>((resolve) => {
          if (settled.has(link) || link.sheet) return resolve();
          const done = () => {
            settled.add(link);
            resolve();
          };
          link.addEventListener("load", done, { once: true });
          link.addEventListener("error", done, { once: true });
        }),
    ),
  ).then(() => undefined);
}
