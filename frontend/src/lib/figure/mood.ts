/** The moods the figure can show; the tours name one for each of their steps. */
export type Mood =
  | "idle"
  | "look"
  | "happy"
  | "wink"
  | "aha"
  | "thinking"
  | "curious"
  | "sleepy"
  | "shy"
  | "working"
  | "travel"
  | "talk";
