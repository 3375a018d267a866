import type { Surface } from "../../lib/conversations/turn-request";

export const QUOTE_LIMIT = 2000;

export interface PathPassage {
  text: string;
  beatId?: string | null;
}

/** What every assistant turn in a path's workspace tells the service about where the learner is. */
export function pathSurface(
  pathId: string,
  at: { checkpointId?: string | null; lastBeatId?: string | null; passage?: PathPassage | null } = {},
): Surface {
  const surface: Surface = { kind: at.checkpointId ? "lesson_v4" : "learning_path_v4", session_id: pathId };
  if (at.checkpointId) surface.checkpoint_id = at.checkpointId;
  const beat = at.passage?.beatId ?? at.lastBeatId;
  if (beat) surface.beat_id = beat;
  if (at.passage?.text) surface.quote = at.passage.text.slice(0, QUOTE_LIMIT);
  return surface;
}
