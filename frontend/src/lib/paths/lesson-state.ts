/**
 * The lesson page's state and every change to it, as a reducer: what the open and refresh answers
 * bring, the path's events, the learner's answers and closing. The hook in `lesson-session.ts`
 * makes the calls and feeds their outcomes in here.
 */
import { beatAwaitsMore, byOrder, mergeBeats, waitingFor } from "./lesson";
import type { StoredLesson } from "./lesson-store";
import type { Beat, Checkpoint, LearningPathRecord } from "./records";

type Json = Record<string, unknown>;

export const OPEN_FAILED = "Couldn't open this lesson - try refreshing.";
export const REFRESH_FAILED = "I couldn't reopen this lesson. Your work is still here. Try again in a moment.";
export const LESSON_FAILED = "I couldn't finish this lesson. You can keep reading what is here, or try again.";
export const CLOSE_FAILED = "Couldn't close the checkpoint - try again in a moment.";

export interface ProgressStep {
  stage: string;
  state: string;
  detail?: string;
}

export interface ResearchSource {
  title?: string;
  why?: string;
  url?: string;
}

export interface LessonState {
  resumeBeatId: string | null;
  beats: Beat[];
  waiting: boolean;
  preparing: boolean;
  preparationFailed: boolean;
  preparationNotificationEligible: boolean;
  streamDone: boolean;
  locked: boolean;
  error: string | null;
  progress: ProgressStep[];
  research: { queries: string[]; sources: ResearchSource[] };
  grades: Record<string, Json>;
  voice: Record<string, Json>;
  calibration: string | null;
  closeResult: Json | null;
  closing: boolean;
  closeError: { title: string | null; message: string } | null;
  /** Path and checkpoint of the open answer, for the header until the full detail is read. */
  openedPath: LearningPathRecord | null;
  openedCheckpoint: Checkpoint | null;
}

export const EMPTY_LESSON: LessonState = {
  resumeBeatId: null,
  beats: [],
  waiting: false,
  preparing: false,
  preparationFailed: false,
  preparationNotificationEligible: false,
  streamDone: false,
  locked: false,
  error: null,
  progress: [],
  research: { queries: [], sources: [] },
  grades: {},
  voice: {},
  calibration: null,
  closeResult: null,
  closing: false,
  closeError: null,
  openedPath: null,
  openedCheckpoint: null,
};

export type LessonAction =
  | { type: "restore"; stored: StoredLesson | null }
  | { type: "opened"; answer: Json; restored: StoredLesson | null }
  | { type: "refreshed"; answer: Json }
  | { type: "locked" }
  | { type: "failed"; error: string }
  | { type: "event"; event: Json; checkpointId: string }
  | { type: "graded"; beatId: string; graded: Json }
  | { type: "replaced"; beat: Beat }
  | { type: "waiting"; waiting: boolean }
  | { type: "voiceResult"; beatId: string; result: Json }
  | { type: "closing" }
  | { type: "closed"; result: Json }
  | { type: "closeFailed"; title: string | null; message: string }
  | { type: "clearError" };

const asBeats = (value: unknown): Beat[] =>
  Array.isArray(value) ? value.filter((b): b is Beat => !!b && typeof (b as Beat).id === "string") : [];
const flag = (value: unknown) => value === true;

function withFlags(state: LessonState, answer: Json, beats: Beat[]): LessonState {
  return {
    ...state,
    beats,
    preparing: flag(answer.preparing),
    preparationFailed: flag(answer.preparation_failed),
    preparationNotificationEligible: flag(answer.preparation_notification_eligible),
    streamDone: flag(answer.stream_done),
    // A lesson the service has finished writing awaits nothing, whatever its last beat: by the
    // last-beat rule alone a lesson ending in prose would never offer its finish.
    waiting: !flag(answer.stream_done) && waitingFor(beats, flag(answer.waiting)),
  };
}

function resumeFrom(answer: Json): string | null {
  return typeof answer.resume_beat_id === "string" ? answer.resume_beat_id : null;
}

/** The resume beat is "known" once the first answer came, even when the service names none. */
export const NO_RESUME_BEAT = "";

export function lessonReducer(state: LessonState, action: LessonAction): LessonState {
  switch (action.type) {
    case "restore": {
      const stored = action.stored;
      return {
        ...EMPTY_LESSON,
        beats: stored?.beats ?? [],
        resumeBeatId: stored?.resumeBeatId ?? null,
        waiting: stored?.waiting ?? false,
        streamDone: stored?.streamDone ?? false,
      };
    }
    case "opened": {
      // Beats restored from the store make way for the service's; beats that came by events stay.
      const restored = new Set((action.restored?.beats ?? []).map((b) => b.id));
      const kept = state.beats.filter((b) => !restored.has(b.id));
      const beats = mergeBeats(kept, asBeats(action.answer.beats));
      const next = withFlags(state, action.answer, beats);
      return {
        ...next,
        resumeBeatId: action.restored?.resumeBeatId || resumeFrom(action.answer) || NO_RESUME_BEAT,
        openedPath: (action.answer.path as LearningPathRecord | undefined) ?? state.openedPath,
        openedCheckpoint: (action.answer.checkpoint as Checkpoint | undefined) ?? state.openedCheckpoint,
      };
    }
    case "refreshed": {
      const beats = mergeBeats(state.beats, asBeats(action.answer.beats));
      const next = withFlags(state, action.answer, beats);
      return {
        ...next,
        error: null,
        resumeBeatId: state.resumeBeatId || resumeFrom(action.answer) || NO_RESUME_BEAT,
      };
    }
    case "locked":
      return { ...state, locked: true };
    case "failed":
      return { ...state, error: action.error };
    case "clearError":
      return { ...state, error: null };
    case "event":
      return onEvent(state, action.event, action.checkpointId);
    case "graded": {
      const beats = state.beats.map((b) =>
        b.id === action.beatId && b.payload?.skipped ? { ...b, payload: { ...b.payload, skipped: undefined } } : b,
      );
      return { ...state, beats, grades: { ...state.grades, [action.beatId]: action.graded } };
    }
    case "replaced":
      return { ...state, beats: mergeBeats(state.beats, [action.beat]) };
    case "waiting":
      return { ...state, waiting: action.waiting };
    case "voiceResult":
      return { ...state, voice: { ...state.voice, [action.beatId]: action.result } };
    case "closing":
      return { ...state, closing: true, closeError: null };
    case "closed": {
      const recap = action.result.recap as Beat | undefined;
      const beats = recap && typeof recap.id === "string" ? mergeBeats(state.beats, [recap]) : state.beats;
      return { ...state, beats, closing: false, closeResult: action.result };
    }
    case "closeFailed":
      return { ...state, closing: false, closeError: { title: action.title, message: action.message } };
  }
}

function onEvent(state: LessonState, event: Json, checkpointId: string): LessonState {
  const forThis = (e: Json) => {
    const beat = e.beat as Beat | undefined;
    const cid = (e.checkpoint_id as string | undefined) ?? beat?.checkpoint_id;
    return cid === undefined || cid === checkpointId;
  };
  switch (event.type) {
    case "lp4:beat_updated": {
      const beat = event.beat as Beat | undefined;
      if (!beat || !forThis(event)) return state;
      return { ...state, beats: mergeBeats(state.beats, [beat]) };
    }
    case "lp4:beat_ready": {
      const beat = event.beat as Beat | undefined;
      if (!beat || !forThis(event)) return state;
      const known = state.beats.some((b) => b.id === beat.id);
      const beats = known ? state.beats : [...state.beats, beat].sort(byOrder);
      return { ...state, beats, waiting: beatAwaitsMore(beat.type), error: null };
    }
    case "lp4:lesson_ready":
      return event.checkpoint_id === checkpointId ? { ...state, waiting: false } : state;
    case "lp4:grade":
      if (typeof event.beat_id !== "string") return state;
      return { ...state, grades: { ...state.grades, [event.beat_id]: (event.graded as Json) ?? {} } };
    case "lp4:voice_graded":
      if (typeof event.beat_id !== "string") return state;
      return { ...state, voice: { ...state.voice, [event.beat_id]: event } };
    case "lp4:progress": {
      const step = {
        stage: String(event.stage ?? ""),
        state: String(event.state ?? ""),
        detail: event.detail as string,
      };
      return { ...state, progress: [...state.progress.filter((p) => p.stage !== step.stage), step] };
    }
    case "lp4:research":
      if (event.state === "hunting") {
        const queries = Array.isArray(event.queries) ? event.queries.map(String) : [];
        return { ...state, research: { ...state.research, queries } };
      }
      return {
        ...state,
        research: {
          ...state.research,
          sources: Array.isArray(event.sources) ? (event.sources as ResearchSource[]) : [],
        },
      };
    case "lp4:calibration":
      return { ...state, calibration: event.done ? null : typeof event.question === "string" ? event.question : null };
    case "lp4:error":
      if (event.checkpoint_id && event.checkpoint_id !== checkpointId) return state;
      return { ...state, error: LESSON_FAILED, waiting: false };
    default:
      return state;
  }
}

/** The lesson's entry for `lessonBeatsStore`, once it has something worth keeping. */
export function storedEntry(state: LessonState): StoredLesson | null {
  if (!state.resumeBeatId || state.beats.length === 0) return null;
  return { beats: state.beats, resumeBeatId: state.resumeBeatId, waiting: state.waiting, streamDone: state.streamDone };
}
