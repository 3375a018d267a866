import type { PathDepth } from "../../lib/paths/client";

export interface DepthOption {
  depth: PathDepth;
  label: string;
  line: string;
  button: string;
  busy: string;
  /** The start button must be held this long. */
  holdMs: number;
}

export const DEPTHS: readonly DepthOption[] = [
  {
    depth: "overview",
    label: "Just curious",
    line: "A short journey to get you up to speed, to feed your curiosity.",
    button: "Take a look",
    busy: "Opening it up…",
    holdMs: 0,
  },
  {
    depth: "mastery",
    label: "Make it an orrivale",
    line: "A longer arc that you want to commit to, a new capability you want to unlock for yourself.",
    button: "Hold to set out",
    busy: "Setting out…",
    holdMs: 1100,
  },
];

export const GOAL_PLACEHOLDERS = [
  "how anesthesia switches you off",
  "why the sky is dark at night",
  "what a mathematical proof actually is",
  "how money gets created",
  "why planes actually stay up",
  "what quantum entanglement really means",
  "how espresso extraction works, well enough to pull good shots at home",
  "why some songs get stuck in your head",
];

export const PLACEHOLDER_EVERY_MS = 4000;
export const LEAVE_FADE_MS = 260;
