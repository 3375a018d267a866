/**
 * Puts an edition on the root and, when asked, blends the main tokens from their old values to
 * the new ones: each measured token becomes a mix of both weighted by `--edition-blend` (colours
 * in oklab, lengths interpolated), and `--edition-blend` (registered as a number in
 * editions.css, so it can transition) runs from 0 to 1. 60 ms after the end every blend property
 * is removed again, leaving the edition's own values.
 */
import type { Edition } from "./editions";

/** The colour tokens that blend. The token list once also named violet steps; no violet hue exists. */
const BLENDED_COLORS = [
  "--color-background-primary",
  "--color-background-secondary",
  "--color-background-tertiary",
  "--color-surface-base",
  "--color-surface-raised",
  "--color-surface-sunken",
  "--color-surface-floating",
  "--color-surface-inverse",
  "--color-text-primary",
  "--color-text-secondary",
  "--color-text-tertiary",
  "--color-border-subtle",
  "--color-border-default",
  "--color-border-strong",
  "--color-border-focus",
  "--color-input-border-focus",
  "--color-accent-1",
  "--color-accent-2",
  "--color-accent-3",
  "--color-button-primary-bg",
  "--color-button-primary-hover",
  "--color-button-primary-pressed",
  "--color-button-primary-text",
  ...["50", "100", "200", "500", "700", "800", "900"].map((step) => `--color-blue-${step}`),
  ...["100", "500", "800", "900"].map((step) => `--color-purple-${step}`),
];

const BLENDED_LENGTHS = [
  "--radius-xs",
  "--radius-sm",
  "--radius-md",
  "--radius-lg",
  "--radius-xl",
  "--radius-2xl",
  "--radius-3xl",
  "--radius-full",
  "--card-radius",
  "--input-radius",
];

const BLEND = "--edition-blend";
const COMING_MS = 460;
const GOING_MS = 300;
const SETTLE_MS = 60;
const EASING = "cubic-bezier(0.4, 0, 0.25, 1)";

interface RunningBlend {
  timer: ReturnType<typeof setTimeout>;
  properties: string[];
  /** The edition's own values of blended properties, put back when the blend ends. */
  restore: Record<string, string>;
}

let running: RunningBlend | null = null;

function measure(names: readonly string[]): Map<string, string> {
  const computed = getComputedStyle(document.documentElement);
  return new Map(names.map((name) => [name, computed.getPropertyValue(name).trim()]));
}

function endBlend(): void {
  if (!running) return;
  const style = document.documentElement.style;
  clearTimeout(running.timer);
  for (const name of running.properties) style.removeProperty(name);
  for (const [name, value] of Object.entries(running.restore)) style.setProperty(name, value);
  style.removeProperty(BLEND);
  style.removeProperty("transition");
  running = null;
}

const asLength = (value: string) => (value === "0" ? "0px" : value);

export function changeEdition(previous: Edition | null, next: Edition | null, animate: boolean): void {
  const root = document.documentElement;
  const style = root.style;
  const before = animate ? measure([...BLENDED_COLORS, ...BLENDED_LENGTHS]) : null;

  endBlend();
  if (previous) for (const name of Object.keys(previous.variables)) style.removeProperty(name);
  delete root.dataset.edition;
  if (next) {
    root.dataset.edition = next.variant;
    for (const [name, value] of Object.entries(next.variables)) style.setProperty(name, value);
  }
  if (!before) return;

  const after = measure([...BLENDED_COLORS, ...BLENDED_LENGTHS]);
  const blend: RunningBlend = { timer: setTimeout(() => {}, 0), properties: [], restore: {} };
  const weight = `var(${BLEND})`;
  for (const name of [...BLENDED_COLORS, ...BLENDED_LENGTHS]) {
    const from = before.get(name) ?? "";
    const to = after.get(name) ?? "";
    if (!from || !to || from === to) continue;
    const mixed = BLENDED_COLORS.includes(name)
      ? `color-mix(in oklab, ${from}, ${to} calc(${weight} * 100%))`
      : `calc(${asLength(from)} * (1 - ${weight}) + ${asLength(to)} * ${weight})`;
    const own = next?.variables[name];
    if (own !== undefined) blend.restore[name] = own;
    blend.properties.push(name);
    style.setProperty(name, mixed);
  }
  if (blend.properties.length === 0) return;

  const ms = next ? COMING_MS : GOING_MS;
  style.setProperty("transition", "none");
  style.setProperty(BLEND, "0");
  void getComputedStyle(root).getPropertyValue(BLEND);
  style.setProperty("transition", `${BLEND} ${ms}ms ${EASING}`);
  style.setProperty(BLEND, "1");
  clearTimeout(blend.timer);
  blend.timer = setTimeout(endBlend, ms + SETTLE_MS);
  running = blend;
}
