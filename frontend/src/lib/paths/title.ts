/**
 * The title a learning path shows when neither the service nor the user named it: the goal the
 * user wrote, with greetings, "I want to learn…" phrases and web addresses taken off, cut to a
 * readable length.
 */
import type { LearningPathRecord } from "./records";

export const PATH_TITLE_LIMIT = 64;

const ADDRESS = /\b(?:https?:\/\/|www\.)\S+/gi;
const FILLER = /^(?:yo|hey|ok|okay|so|um|uh|well|alright|basically|honestly|look|listen)[,.! ]\s*/i;
const REQUEST =
  /^(?:i want to|i would like to|i wanna to|i need to|i am trying to|i'm trying to|help me(?: to)?|teach me(?: about)?|learn(?: about| how)?|understand)(?:\s+|$)/i;
const COMMAND = new RegExp(
  [
    "^(?:please\\s+)?(?:make|create|build|generate|turn|give|show)(?:\\s+|$)",
    "(?:me(?:\\s+|$))?",
    "(?:this into(?:\\s+|$))?",
    "(?:(?:a|an|the)(?:\\s+|$))?",
    "(?:new(?:\\s+|$))?",
    "(?:(?:learning|study|lesson|course|path|plan|class|curriculum|syllabus|guide)(?:\\s+|$))*",
    "(?:(?:out of|based on|from|about|around|using|into|on|with|for)(?:\\s+|$))?",
  ].join(""),
  "i",
);
const DANGLING_AFTER_ADDRESS =
  /\s+(?:and|or|but|that|which|the|a|an|to|of|in|with|for|so|it|on|from|about|using|out of)$/i;
const DANGLING_AFTER_CUT = /\s+(?:and|or|but|that|which|the|a|an|to|of|in|with|for|so|it)$/i;
const MIN_LEFT = 12;
const ROUNDS = 4;

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

function hostOf(address: string): string | null {
  try {
    const url = new URL(/^https?:\/\//i.test(address) ? address : `http://${address}`);
    return url.hostname.replace(/^www\./i, "") || null;
  } catch {
    return null;
  }
}

function stripRequests(text: string): string {
  let current = text;
  for (let round = 0; round < ROUNDS; round += 1) {
    let next = current.replace(FILLER, "");
    next = next.replace(REQUEST, "").trim();
    if (next === current || next.length < MIN_LEFT) break;
    current = next;
  }
  return current;
}

function shorten(text: string, limit: number): string {
  const end = /[.?!](?=\s|$)/g;
  end.lastIndex = 24;
  const sentence = end.exec(text);
  if (sentence && sentence.index < limit) text = text.slice(0, sentence.index + 1);
  if (text.length <= limit) return text;
  let cut = text.slice(0, limit);
  const space = cut.lastIndexOf(" ");
  if (space > limit / 2) cut = cut.slice(0, space);
  cut = cut
    .replace(/[,;: ]+$/, "")
    .replace(DANGLING_AFTER_CUT, "")
    .replace(/[,;: ]+$/, "");
  return `${cut}…`;
}

/** A title made from the words of a goal, at most `limit` characters plus "…". */
export function titleFromGoal(goal: string, limit = PATH_TITLE_LIMIT): string {
  let text = collapse(goal);
  const addresses = text.match(ADDRESS) ?? [];
  if (addresses.length > 0) text = collapse(text.replace(ADDRESS, " "));
  text = stripRequests(text);
  if (addresses.length > 0) {
    text = text.replace(COMMAND, "").trim().replace(DANGLING_AFTER_ADDRESS, "").trim();
    if (!text) return hostOf(addresses[0]!) ?? "Untitled path";
  }
  if (!text) return "Untitled path";
  text = shorten(text, limit);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The path's own title when it has one, else one made from its goal. */
export function derivePathTitle(path: Pick<LearningPathRecord, "display_title" | "goal_text">): string {
  const own = path.display_title?.trim();
  if (own) return own;
  return titleFromGoal(path.goal_text ?? "");
}
