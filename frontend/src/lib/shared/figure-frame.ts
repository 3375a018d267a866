/**
 * The document of an interactive figure frame: HTML written by the service, run in a frame that
 * may run scripts and nothing else (no same origin, no network), with the app's look copied in and
 * two messages out ("…:resize" with its height, "…:error" once on the first script error). The
 * lesson figures and the chat's HTML cards both use it.
 */

export const FIGURE_MIN_HEIGHT = 120;
export const FIGURE_MAX_HEIGHT = 900;
export const FIGURE_RESIZE = "lp4:interactive:resize";
export const FIGURE_ERROR = "lp4:interactive:error";

/** The libraries a figure may ask for, as files served by the app under /vendor/. */
export const FIGURE_LIBRARIES: Readonly<Record<string, readonly string[]>> = {
  p5: ["/vendor/p5.min.js"],
  katex: ["/vendor/katex.min.js", "/vendor/katex-auto-render.min.js"],
  three: ["/vendor/three.min.js"],
  d3: ["/vendor/d3.min.js"],
  // The figure kit (a 3-D scene, a captioned walk, a tween); its scene needs three listed first.
  figure: ["/vendor/orrivale-figure/figure.js"],
};

/** The design colours a figure is given, as CSS variables of the same names. */
export const FIGURE_COLOURS = [
  "--color-background-primary",
  "--color-background-secondary",
  "--color-background-tertiary",
  "--color-text-primary",
  "--color-text-secondary",
  "--color-text-tertiary",
  "--color-text-link",
  "--color-border-default",
  "--color-border-subtle",
  "--color-blue-600",
  "--color-green-600",
  "--color-red-600",
  "--color-amber-500",
  "--color-purple-600",
  "--color-teal-600",
] as const;

export interface FigureTheme {
  scheme: "light" | "dark";
  colours: Record<string, string>;
  font: string;
}

export interface FigureSource {
  html?: string;
  /** A whole document of the figure's own; the frame's material goes first in its head. */
  document?: string;
  libs?: readonly string[];
}

/** Only an origin of the app's own scheme and host may stand in the rule. */
function originToken(origin: string): string {
  try {
    const url = new URL(origin);
    if (!/^(https?|orrivale):$/.test(url.protocol)) return "";
    return url.origin === "null" ? `${url.protocol}//${url.host}` : url.origin;
  } catch {
    return "";
  }
}

export function figurePolicy(appOrigin: string): string {
  const app = originToken(appOrigin);
  return [
    "default-src 'none'",
    "img-src data: blob:",
    "media-src data: blob:",
    `font-src data: ${app}`.trim(),
    `style-src 'unsafe-inline' ${app}`.trim(),
    `script-src 'unsafe-inline' ${app}`.trim(),
    "connect-src 'none'",
  ].join("; ");
}

const escapeAttr = (value: string) => value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
const cssValue = (value: string) => value.replace(/[<>{};]/g, "");

// Runs first in the frame: one error report, then the height whenever it changes.
const FRAME_SCRIPT = `(function(){
var sent=false,loaded=false,queued=false;
window.addEventListener("error",function(e){if(sent)return;
if(!e.error&&/ResizeObserver/.test(e.message||""))return;sent=true;
parent.postMessage({type:"${FIGURE_ERROR}",beforeLoad:!loaded},"*");});
function size(){queued=false;var h=Math.max(document.documentElement.scrollHeight,document.body?document.body.scrollHeight:0);
document.documentElement.style.overflow=(h<=${FIGURE_MAX_HEIGHT}&&h<=window.innerHeight)?"hidden":"auto";
parent.postMessage({type:"${FIGURE_RESIZE}",height:h},"*");}
function later(){if(!queued){queued=true;requestAnimationFrame(size);}}
window.addEventListener("load",function(){loaded=true;size();if(window.ResizeObserver){new ResizeObserver(later).observe(document.documentElement);}});
window.addEventListener("resize",later);
})();`;

/** The material that goes at the start of the frame's head. */
export function figureHead(source: FigureSource, theme: FigureTheme, appOrigin: string): string {
  const app = originToken(appOrigin);
  const scripts = (source.libs ?? [])
    .flatMap((name) => FIGURE_LIBRARIES[name] ?? [])
    .map((path) => `<script src="${escapeAttr(app + path)}"></script>`)
    .join("");
  const colours = FIGURE_COLOURS.filter((name) => theme.colours[name])
    .map((name) => `${name}:${cssValue(theme.colours[name]!)};`)
    .join("");
  return [
    `<meta charset="utf-8">`,
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttr(figurePolicy(appOrigin))}">`,
    `<script>${FRAME_SCRIPT}</script>`,
    `<link rel="stylesheet" href="${escapeAttr(`${app}/vendor/katex.min.css`)}">`,
    scripts,
    `<style>:root{color-scheme:${theme.scheme};${colours}}html,body{margin:0;background:transparent;` +
      `font-family:${cssValue(theme.font)};color:var(--color-text-primary)}` +
      `::-webkit-scrollbar{display:none}html{scrollbar-width:none}</style>`,
  ].join("");
}

/**
 * The complete frame document. A figure's own document is read by the DOM parser, loses any
 * refresh or redirect meta, and gets the frame's material first in its head (a head, or a whole
 * document, is made when missing).
 */
export function buildFigureDocument(source: FigureSource, theme: FigureTheme, appOrigin: string): string {
  const head = figureHead(source, theme, appOrigin);
  if (typeof source.document !== "string") {
    return `<!doctype html><html><head>${head}</head><body>${source.html ?? ""}</body></html>`;
  }
  const doc = new DOMParser().parseFromString(source.document, "text/html");
  doc.querySelectorAll("meta[http-equiv]").forEach((meta) => {
    const kind = (meta.getAttribute("http-equiv") ?? "").toLowerCase();
    if (kind === "refresh" || kind === "content-security-policy" || kind === "set-cookie") meta.remove();
  });
  doc.querySelectorAll("base").forEach((base) => base.remove());
  const holder = doc.createElement("template");
  holder.innerHTML = head;
  doc.head.prepend(holder.content);
  return `<!doctype html>${doc.documentElement.outerHTML}`;
}

/** The frame's height for a reported content height (the border is added by the host). */
export function figureHeight(reported: unknown): number | null {
  if (typeof reported !== "number" || !Number.isFinite(reported)) return null;
  return Math.min(FIGURE_MAX_HEIGHT, Math.max(FIGURE_MIN_HEIGHT, Math.ceil(reported)));
}

/** The app's look as a figure receives it, read from the page now. */
export function currentFigureTheme(root: HTMLElement = document.documentElement): FigureTheme {
  const style = getComputedStyle(root);
  const colours: Record<string, string> = {};
  for (const name of FIGURE_COLOURS) {
    const value = style.getPropertyValue(name).trim();
    if (value) colours[name] = value;
  }
  const dark = root.classList.contains("dark-mode");
  return { scheme: dark ? "dark" : "light", colours, font: getComputedStyle(document.body).fontFamily };
}

// The light palette a carded figure is drawn in while the app itself is dark.
const LIGHT_COLOURS: Record<string, string> = {
  "--color-background-primary": "#ffffff",
  "--color-background-secondary": "#f7f7f5",
  "--color-background-tertiary": "#efeeeb",
  "--color-text-primary": "#1c1b19",
  "--color-text-secondary": "#5c5a55",
  "--color-text-tertiary": "#85827b",
  "--color-text-link": "#2557d6",
  "--color-border-default": "#dcdad5",
  "--color-border-subtle": "#ebe9e5",
};

/** The light theme, whatever the app shows: the app's colours when it is light, else a light set. */
export function lightFigureTheme(root: HTMLElement = document.documentElement): FigureTheme {
  const current = currentFigureTheme(root);
  if (current.scheme === "light") return current;
  return { scheme: "light", colours: { ...current.colours, ...LIGHT_COLOURS }, font: current.font };
}
