// The field testbed's state apart from its drawing: the stored field appearance, the starting
// attractors, and what a click on the canvas does to them.
import { storageGetJson } from "../../lib/core/safe-storage";

export const APPEARANCE_KEY = "orrivale.appearance.v1";

export type LayerName = "grid" | "arrows" | "squares";
export interface Layer {
  enabled: boolean;
  intensity: number;
}
export type FieldAppearance = Record<LayerName, Layer>;

const DEFAULTS: FieldAppearance = {
  grid: { enabled: false, intensity: 1 },
  arrows: { enabled: false, intensity: 1 },
  squares: { enabled: true, intensity: 1 },
};

/** Reads a stored appearance: intensities clamped to 0..2 (anything not a number is 1), a missing `enabled` takes the default. */
export function parseAppearance(stored: unknown): FieldAppearance {
  const out = structuredClone(DEFAULTS);
  if (!stored || typeof stored !== "object") return out;
  for (const name of Object.keys(DEFAULTS) as LayerName[]) {
    const layer = (stored as Record<string, unknown>)[name];
    if (!layer || typeof layer !== "object") continue;
    const { enabled, intensity } = layer as { enabled?: unknown; intensity?: unknown };
    if (typeof enabled === "boolean") out[name].enabled = enabled;
    out[name].intensity =
      typeof intensity === "number" && Number.isFinite(intensity) ? Math.min(2, Math.max(0, intensity)) : 1;
  }
  return out;
}

export const readAppearance = () => parseAppearance(storageGetJson(APPEARANCE_KEY));

/** A layer's weight: 0 when off, else its intensity. */
export const layerWeight = (layer: Layer) => (layer.enabled ? layer.intensity : 0);

export interface Attractor {
  x: number;
  y: number;
  strength: number;
}

/** Percentages of the window's width and height. */
const START = [
  [25, 35],
  [55, 30],
  [75, 45],
  [40, 55],
] as const;

export function startAttractors(width: number, height: number): Attractor[] {
  return START.map(([px, py]) => ({ x: (px * width) / 100, y: (py * height) / 100, strength: 1 }));
}

export const REMOVE_RADIUS = 40;

/** A click removes the attractor within 40 px of it, or adds one there. */
export function toggleAttractor(list: readonly Attractor[], x: number, y: number): Attractor[] {
  const hit = list.findIndex((a) => Math.hypot(a.x - x, a.y - y) <= REMOVE_RADIUS);
  if (hit >= 0) return list.filter((_, i) => i !== hit);
  return [...list, { x, y, strength: 1 }];
}
