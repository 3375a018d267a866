/** What the hand-off and the first guidance turn say they are doing, one after another. */
export const PREPARING_TEXTS = [
  "Looking at your screen",
  "Analyzing the plan",
  "Connecting the dots",
  "Mapping out the steps",
] as const;
export const PREPARING_TEXT_MS = 1_400;
