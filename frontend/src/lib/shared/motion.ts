/**
 * Motion helpers shared by the kit and the figure. Every animation asks `prefersReducedMotion`
 * (or takes its duration from `motionDuration`), so the reduced-motion setting stops them all.
 */

/** The standard ease-out curve of the interface. */
export const EASE_OUT = "cubic-bezier(0.23, 1, 0.32, 1)";

const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

export function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia(REDUCED_MOTION_QUERY).matches;
  } catch {
    return false;
  }
}

/** `ms`, or 0 when the user prefers reduced motion. */
export function motionDuration(ms: number): number {
  return prefersReducedMotion() ? 0 : ms;
}

/** Whether the engine runs Web Animations (`Element.animate`). */
export function supportsWebAnimations(): boolean {
  return typeof Element !== "undefined" && typeof Element.prototype.animate === "function";
}
