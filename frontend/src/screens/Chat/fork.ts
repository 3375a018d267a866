/** Forking a passage of a reply into a new chat: the length limit and its message. */

export const FORK_LIMIT = 2_000;

/** The problem with forking this passage, or null when it may be forked. */
export function forkProblem(passage: string): string | null {
  if (passage.length <= FORK_LIMIT) return null;
  return `That passage is too long to fork. Select up to ${FORK_LIMIT.toLocaleString("en-US")} characters.`;
}
