/**
 * `useLessonSession`: one lesson of a path while it is shown. It opens the checkpoint, follows
 * the path's events, refreshes (one at a time) when the page comes back, the stream reopens, the
 * lesson is being prepared or an answer was the last beat, and offers the renderers their calls.
 * Answers for a checkpoint that is no longer shown are dropped.
 */
import { useCallback, useEffect, useReducer, useRef } from "react";
import { ApiError } from "../core/api";
import {
  checkAnswer,
  closeCheckpoint,
  loadLessonRevision,
  loadPath,
  openCheckpoint,
  openPathEvents,
  reportDwell,
  runCode as runCodeCall,
  skipCheck as skipCheckCall,
  submitPrediction as submitPredictionCall,
  submitVoice as submitVoiceCall,
  traceCode,
} from "./client";
import { lessonBeatsStore } from "./lesson-store";
import {
  CLOSE_FAILED,
  EMPTY_LESSON,
  OPEN_FAILED,
  REFRESH_FAILED,
  lessonReducer,
  storedEntry,
  type LessonState,
} from "./lesson-state";
import type { Beat, PathDetail } from "./records";
import { lessonRevisionStore, type LessonRevision } from "./revisions";
import { pathDetailStore } from "./stores";

type Json = Record<string, unknown>;

export const PREPARING_REFRESH_MS = 6000;
export const AFTER_ANSWER_REFRESH_MS = 4000;

export interface LessonSession {
  state: LessonState;
  detail: PathDetail | null;
  pathNotFound: boolean;
  refreshing: boolean;
  submitCheck(beat: Beat, answer: string): Promise<Json>;
  skipCheck(beat: Beat): Promise<void>;
  submitPrediction(beat: Beat, prediction: Json): Promise<{ correct?: boolean; reveal?: unknown }>;
  runCode(beat: Beat, code: string): Promise<Json>;
  walkThroughCode(beat: Beat, code: string): Promise<Json>;
  submitVoice(beat: Beat, recording: Blob): Promise<void>;
  closeCheckpoint(): Promise<void>;
  refreshBeats(): Promise<void>;
  /** Seconds since the last new beat (or the page opened): what an answer reports as dwell. */
  restartDwellClock(): void;
}

export function useLessonSession(pathId: string, checkpointId: string): LessonSession {
  const [state, dispatch] = useReducer(lessonReducer, EMPTY_LESSON);
  const detail = pathDetailStore((s) => s.byId[pathId] ?? null);
  const notFoundRef = useRef(false);
  const [, force] = useReducer((n: number) => n + 1, 0);
  const shown = useRef(checkpointId);
  shown.current = checkpointId;
  const stateRef = useRef(state);
  stateRef.current = state;
  const refreshing = useRef<Promise<void> | null>(null);
  const dwellSince = useRef(Date.now());
  const afterAnswer = useRef<number | null>(null);

  const loadDetail = useCallback(async () => {
    try {
      const loaded = await loadPath(pathId);
      if (loaded) pathDetailStore.getState().put(loaded);
      notFoundRef.current = loaded === null;
      force();
    } catch {
      // The header keeps what the open answer gave; the next refresh tries again.
    }
  }, [pathId]);

  // Opening.
  useEffect(() => {
    const stored = lessonBeatsStore.getState().byCheckpoint[checkpointId] ?? null;
    dispatch({ type: "restore", stored });
    dwellSince.current = Date.now();
    void loadDetail();
    let live = true;
    openCheckpoint(checkpointId).then(
      (answer) => {
        if (!live || shown.current !== checkpointId) return;
        if (answer.locked) dispatch({ type: "locked" });
        else dispatch({ type: "opened", answer, restored: stored });
      },
      () => {
        if (live && shown.current === checkpointId) dispatch({ type: "failed", error: OPEN_FAILED });
      },
    );
    return () => {
      live = false;
      if (afterAnswer.current !== null) window.clearTimeout(afterAnswer.current);
    };
  }, [checkpointId, loadDetail]);

  // The entry kept for a quick return.
  useEffect(() => {
    const entry = storedEntry(state);
    if (entry) lessonBeatsStore.getState().write(checkpointId, entry);
  }, [checkpointId, state.beats, state.resumeBeatId, state.waiting, state.streamDone]); // eslint-disable-line react-hooks/exhaustive-deps

  const refreshBeats = useCallback((): Promise<void> => {
    if (refreshing.current) return refreshing.current;
    const forCheckpoint = checkpointId;
    force();
    const run = (async () => {
      try {
        const answer = await openCheckpoint(forCheckpoint);
        if (shown.current !== forCheckpoint) return;
        if (answer.locked) dispatch({ type: "locked" });
        else dispatch({ type: "refreshed", answer });
        void loadDetail();
      } catch {
        if (shown.current === forCheckpoint) dispatch({ type: "failed", error: REFRESH_FAILED });
      } finally {
        refreshing.current = null;
        force();
      }
    })();
    refreshing.current = run;
    return run;
  }, [checkpointId, loadDetail]);

  // Events.
  useEffect(() => {
    let opens = 0;
    return openPathEvents(pathId, (event) => {
      const e = event as unknown as Json;
      if (e.type === "lp4:stream_open") {
        // A reopened stream may have missed beats and a revision's news: both are read again.
        if (opens++ > 0) {
          void refreshBeats();
          loadLessonRevision(checkpointId).then(
            (answer) =>
              lessonRevisionStore
                .getState()
                .put(checkpointId, (answer.revision as unknown as LessonRevision | undefined) ?? null),
            () => undefined,
          );
        }
        return;
      }
      if (e.type === "lp4:beat_ready") dwellSince.current = Date.now();
      if (e.type === "lp4:status" || e.type === "lp4:title" || e.type === "lp4:cover") {
        const patch: Json = {};
        if (e.type === "lp4:status") patch.status = e.status;
        if (e.type === "lp4:title") patch.display_title = e.title;
        if (e.type === "lp4:cover") {
          if ("cover_image_url" in e) patch.cover_image_url = e.cover_image_url;
          if ("cover_spot_urls" in e) patch.cover_spot_urls = e.cover_spot_urls;
        }
        pathDetailStore.getState().patchPath(pathId, patch);
      }
      if (e.type === "lp4:lesson_revision") {
        const revision = e.revision as LessonRevision | undefined;
        if (revision && revision.checkpoint_id === checkpointId)
          lessonRevisionStore.getState().put(checkpointId, revision);
      }
      dispatch({ type: "event", event: e, checkpointId });
      if (e.type === "lp4:preparation") void refreshBeats();
      if (e.type === "lp4:lesson_ready" && e.checkpoint_id === checkpointId) void refreshBeats();
    });
  }, [pathId, checkpointId, refreshBeats]);

  // The page coming back.
  useEffect(() => {
    const onVisible = () => {
      if (document.visibilityState === "visible") void refreshBeats();
    };
    const onShow = (e: PageTransitionEvent) => {
      if (e.persisted) void refreshBeats();
    };
    const onOnline = () => void refreshBeats();
    document.addEventListener("visibilitychange", onVisible);
    window.addEventListener("pageshow", onShow);
    window.addEventListener("online", onOnline);
    return () => {
      document.removeEventListener("visibilitychange", onVisible);
      window.removeEventListener("pageshow", onShow);
      window.removeEventListener("online", onOnline);
    };
  }, [refreshBeats]);

  // While the lessons are being prepared.
  useEffect(() => {
    if (!state.preparing || state.preparationFailed) return;
    const timer = window.setInterval(() => void refreshBeats(), PREPARING_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [state.preparing, state.preparationFailed, refreshBeats]);

  const afterAnswered = useCallback(
    (beat: Beat) => {
      reportDwell(pathId, beat.id, (Date.now() - dwellSince.current) / 1000);
      const now = stateRef.current;
      const last = now.beats[now.beats.length - 1];
      if (now.streamDone || last?.id !== beat.id) return;
      dispatch({ type: "waiting", waiting: true });
      if (afterAnswer.current !== null) window.clearTimeout(afterAnswer.current);
      afterAnswer.current = window.setTimeout(() => {
        afterAnswer.current = null;
        const later = stateRef.current.beats;
        if (later[later.length - 1]?.id === beat.id) void refreshBeats();
      }, AFTER_ANSWER_REFRESH_MS);
    },
    [pathId, refreshBeats],
  );

  const submitCheck = useCallback(
    async (beat: Beat, answer: string) => {
      const result = await checkAnswer(beat.id, answer);
      const graded = (result.graded ?? {}) as Json;
      dispatch({ type: "graded", beatId: beat.id, graded });
      afterAnswered(beat);
      return graded;
    },
    [afterAnswered],
  );

  const skipCheck = useCallback(
    async (beat: Beat) => {
      const result = await skipCheckCall(beat.id);
      if (result.beat) dispatch({ type: "replaced", beat: result.beat });
      afterAnswered(beat);
      await refreshBeats();
    },
    [afterAnswered, refreshBeats],
  );

  const submitPrediction = useCallback(
    async (beat: Beat, prediction: Json) => {
      const result = await submitPredictionCall(beat.id, prediction);
      afterAnswered(beat);
      return result;
    },
    [afterAnswered],
  );

  const runCode = useCallback(
    async (beat: Beat, code: string) => {
      const result = await runCodeCall(beat.id, code);
      const graded = result.graded as { passed?: boolean } | undefined;
      if (graded) {
        reportDwell(pathId, beat.id, (Date.now() - dwellSince.current) / 1000);
        if (graded.passed) afterAnswered(beat);
      }
      return result;
    },
    [pathId, afterAnswered],
  );

  const walkThroughCode = useCallback((beat: Beat, code: string) => traceCode(beat.id, code), []);

  const submitVoice = useCallback(
    async (beat: Beat, recording: Blob) => {
      await submitVoiceCall(beat.id, recording);
      afterAnswered(beat);
    },
    [afterAnswered],
  );

  const close = useCallback(async () => {
    dispatch({ type: "closing" });
    try {
      const result = await closeCheckpoint(checkpointId);
      if (shown.current === checkpointId) dispatch({ type: "closed", result });
      void loadDetail();
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) {
        dispatch({ type: "closeFailed", title: "Not just yet", message: error.message });
      } else {
        dispatch({ type: "closeFailed", title: null, message: CLOSE_FAILED });
      }
    }
  }, [checkpointId, loadDetail]);

  const restartDwellClock = useCallback(() => {
    dwellSince.current = Date.now();
  }, []);

  return {
    state,
    detail,
    pathNotFound: notFoundRef.current,
    refreshing: refreshing.current !== null,
    submitCheck,
    skipCheck,
    submitPrediction,
    runCode,
    walkThroughCode,
    submitVoice,
    closeCheckpoint: close,
    refreshBeats,
    restartDwellClock,
  };
}
