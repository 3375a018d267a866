/**
 * The pursuit records as the pages read them from `/api/pursuits`. Fields the service may leave
 * out are optional; a waypoint without `needs` has the meaning `needs.ts` gives it.
 */
import type { Pursuit } from "../stores/navigation-lists";

export type WaypointState = "reached" | "in_motion" | "ahead";

export interface Mark {
  text: string;
  cite?: string | null;
}

export interface Waypoint {
  id: string;
  title: string;
  state: WaypointState | string;
  needs?: string[] | null;
  marks?: Mark[] | null;
  mark_count?: number | null;
  arrival?: string | null;
  track?: string | null;
}

export interface PursuitRoute {
  waypoints: Waypoint[];
  overview?: string | null;
}

export interface PursuitRecord extends Pursuit {
  goal?: string | null;
  status?: string;
  route?: PursuitRoute | null;
  route_md?: string | null;
  cover_image_url?: string | null;
  cover_spot_urls?: string[] | null;
  original_pursuit_id?: string | null;
  share_token?: string | null;
}

export interface HistoryEvent {
  id: string;
  type: string;
  created_at: string;
  payload?: Record<string, unknown> | null;
}

export interface PursuitDetail {
  pursuit: PursuitRecord;
  history: HistoryEvent[];
  conversation_id?: string | null;
  coding_session_active?: boolean;
}

export type LessonState = "unread" | "opened" | "started" | "read" | "known";

export interface LessonProgress {
  path_id: string;
  title?: string | null;
  state: LessonState | string;
  progress?: number | null;
}

export interface PursuitFile {
  path: string;
  updated_at?: string | null;
}

export interface Moment {
  id: string;
  media_url: string;
  caption?: string | null;
  created_at: string;
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === "object" && !Array.isArray(value);

/** A route the service wrote, or null when it is not one (no list of waypoints with ids). */
export function readRoute(value: unknown): PursuitRoute | null {
  if (!isRecord(value) || !Array.isArray(value.waypoints)) return null;
  const waypoints = value.waypoints.filter(
    (w): w is Waypoint => isRecord(w) && typeof w.id === "string" && typeof w.title === "string",
  );
  return { waypoints, overview: typeof value.overview === "string" ? value.overview : null };
}

/** A pursuit detail from an answer; throws on an answer that is not one. */
export function readDetail(answer: unknown): PursuitDetail {
  if (!isRecord(answer) || !isRecord(answer.pursuit) || typeof answer.pursuit.id !== "string")
    throw new Error("The pursuit could not be read");
  const pursuit = { ...(answer.pursuit as unknown as PursuitRecord), route: readRoute(answer.pursuit.route) };
  const history = Array.isArray(answer.history)
    ? answer.history.filter(
        (e): e is HistoryEvent =>
          isRecord(e) && typeof e.id === "string" && typeof e.type === "string" && typeof e.created_at === "string",
      )
    : [];
  return {
    pursuit,
    history,
    conversation_id: typeof answer.conversation_id === "string" ? answer.conversation_id : null,
    coding_session_active: answer.coding_session_active === true,
  };
}
