/**
 * What colour lies behind an element, for a figure that must read on any card. The element and
 * its ancestors are walked up, collecting their backgrounds until an opaque one (alpha of at
 * least 250/255); the collected colours are composited from the outermost inwards. A light ground
 * takes the dark ink, a dark one the light ink. Colours are read by painting them into one
 * shared 1 × 1 canvas; without a canvas everything counts as light.
 *
 * Probes re-run when the root's class, `data-theme` or style changes (a theme or edition switch):
 * on the next frame, and again 500 ms later for transitions that were still running.
 */

export type Rgba = [number, number, number, number];

export const DARK_INK = "#0d113b";
export const LIGHT_INK = "#f4f3ee";

const SKIPPED = new Set(["", "transparent", "rgba(0, 0, 0, 0)"]);
const OPAQUE_ALPHA = 250;
const REPROBE_LATER_MS = 500;

let context: CanvasRenderingContext2D | null | undefined;

function canvasContext(): CanvasRenderingContext2D | null {
  if (context !== undefined) return context;
  try {
    const canvas = document.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    context = canvas.getContext("2d", { willReadFrequently: true });
  } catch {
    context = null;
  }
  return context;
}

/** A CSS colour as 0..255 channels and alpha, or null when it cannot be read. */
export function readColor(css: string): Rgba | null {
  const ctx = canvasContext();
  if (!ctx) return null;
  try {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "rgba(0, 0, 0, 0)";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r = 0, g = 0, b = 0, a = 0] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a];
  } catch {
    return null;
  }
}

const LIGHT_CANVAS: [number, number, number] = [255, 255, 255];
/** What the engines paint behind a page without a background in the dark colour scheme. */
const DARK_CANVAS: [number, number, number] = [18, 18, 18];

/**
 * Composites backgrounds given innermost first, from the outermost inwards, over the page's
 * canvas (which shows where no element paints an opaque background).
 */
export function compositeBackgrounds(
  innermostFirst: readonly Rgba[],
  canvas: readonly [number, number, number] = LIGHT_CANVAS,
): [number, number, number] {
  let [r, g, b] = canvas;
  for (let i = innermostFirst.length - 1; i >= 0; i -= 1) {
    const [cr, cg, cb, ca] = innermostFirst[i] as Rgba;
    const a = ca / 255;
    r = cr * a + r * (1 - a);
    g = cg * a + g * (1 - a);
    b = cb * a + b * (1 - a);
  }
  return [Math.round(r), Math.round(g), Math.round(b)];
}

/** The ink that reads on a ground: dark on light grounds, light on dark ones. */
export function inkFor([r, g, b]: readonly [number, number, number]): string {
  const luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  return luminance > 0.5 ? DARK_INK : LIGHT_INK;
}

export interface Ground {
  ink: string;
  ground: string;
}

export function probeGround(element: Element): Ground {
  if (!canvasContext()) return { ink: DARK_INK, ground: LIGHT_INK };
  const collected: Rgba[] = [];
  for (let node: Element | null = element; node; node = node.parentElement) {
    const css = getComputedStyle(node).backgroundColor;
    if (SKIPPED.has(css)) continue;
    const color = readColor(css);
    if (!color || color[3] === 0) continue;
    collected.push(color);
    if (color[3] >= OPAQUE_ALPHA) break;
  }
  const scheme = getComputedStyle(document.documentElement).colorScheme;
  const rgb = compositeBackgrounds(collected, scheme.includes("dark") ? DARK_CANVAS : LIGHT_CANVAS);
  return { ink: inkFor(rgb), ground: `rgb(${rgb.join(", ")})` };
}

type Listener = () => void;

const listeners = new Set<Listener>();
let observer: MutationObserver | null = null;
let frame = 0;
let later: ReturnType<typeof setTimeout> | undefined;

function runAll(): void {
  for (const listener of listeners) listener();
}

function schedule(): void {
  if (!frame) {
    frame = requestAnimationFrame(() => {
      frame = 0;
      runAll();
    });
  }
  clearTimeout(later);
  later = setTimeout(runAll, REPROBE_LATER_MS);
}

/** Calls `onChange` after each change of the root's theme attributes; returns the stop function. */
export function watchGround(onChange: Listener): () => void {
  listeners.add(onChange);
  if (!observer) {
    observer = new MutationObserver(schedule);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });
  }
  return () => {
    listeners.delete(onChange);
    if (listeners.size === 0 && observer) {
      observer.disconnect();
      observer = null;
      cancelAnimationFrame(frame);
      frame = 0;
      clearTimeout(later);
    }
  };
}
