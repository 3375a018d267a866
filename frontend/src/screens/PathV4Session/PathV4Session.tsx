import "./lesson.css";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Link, Navigate, useParams } from "react-router-dom";
import { surfaceKeys, useNotificationSurface } from "../../lib/events";
import { markBeatViewed, reportDwell } from "../../lib/paths/client";
import {
  buildScenes,
  figureNumbers,
  dwellShares,
  fallbackLabel,
  isCheckpointComplete,
  isLessonKind,
  sceneIndexOf,
} from "../../lib/paths/lesson";
import { editionOn } from "../../lib/paths/edition";
import { markLessonLocked } from "../../lib/paths/lesson-redirects";
import { useLessonSession } from "../../lib/paths/lesson-session";
import { lessonBeatsStore } from "../../lib/paths/lesson-store";
import type { Checkpoint, LearningPathRecord } from "../../lib/paths/records";
import { derivePathTitle } from "../../lib/paths/title";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { Button } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { LessonPreparationNotice } from "../PathV4Overview/components/LessonPreparationNotice";
import { PathWorkspace } from "../PathWorkspace/PathWorkspace";
import { LessonCompletionCard, LessonSceneTrail, LessonSessionHeader, PrefaceArrival } from "./components/LessonChrome";
import { LessonRevisionReview } from "./components/LessonRevisionReview";
import { LessonSceneView } from "./components/LessonSceneView";
import { MarginNotesLayer, useMarginNoteStore } from "./components/MarginNotes";
import { usePathChatStore } from "../../lib/paths/chat-store";

// The overview is where a lesson leads back to: its module loads while the lesson is read.
let overviewPreloaded = false;
function preloadOverview() {
  if (overviewPreloaded) return;
  overviewPreloaded = true;
  void import("../PathV4Overview/PathV4Overview");
}

export function PathV4Session() {
  const params = useParams();
  const pathId = params.pathId ?? "";
  const checkpointId = params.checkpointId ?? "";
  useNotificationSurface(surfaceKeys.path(pathId));
  useEffect(preloadOverview, []);
  return <LessonPage key={`${pathId}/${checkpointId}`} pathId={pathId} checkpointId={checkpointId} />;
}

function LessonPage({ pathId, checkpointId }: { pathId: string; checkpointId: string }) {
  const session = useLessonSession(pathId, checkpointId);
  const notes = useMarginNoteStore(pathId, checkpointId);
  const chatOpen = usePathChatStore((s) => s.open);
  const { state, detail } = session;
  // A new calibration question is asked in the path's chat: it opens to answer it.
  useEffect(() => {
    if (state.calibration) usePathChatStore.getState().openChat();
  }, [state.calibration]);
  const path: LearningPathRecord | null = detail?.path ?? state.openedPath;
  const checkpoint: Checkpoint | null =
    detail?.checkpoints.find((c) => c.id === checkpointId) ?? state.openedCheckpoint;
  const opening = !isLessonKind(checkpoint?.kind ?? "lesson");
  const complete = state.closeResult !== null || isCheckpointComplete(checkpoint?.status);
  const resumeKnown = state.resumeBeatId !== null;
  const arriving = resumeKnown && opening && !complete && path?.status !== "error" && state.beats.length === 0;
  const fallback = fallbackLabel(
    checkpoint ? { title: checkpoint.title, kind: checkpoint.kind } : { kind: opening ? "opening" : "lesson" },
  );
  const scenes = useMemo(() => buildScenes(state.beats, fallback), [state.beats, fallback]);
  const edition = !!path && editionOn(path);
  const figures = useMemo(() => (edition ? figureNumbers(scenes) : null), [edition, scenes]);

  const [current, setCurrent] = useState(0);
  const [furthest, setFurthest] = useState(0);
  const placed = useRef(false);
  const enteredAt = useRef(Date.now());
  const viewed = useRef<string | null>(null);
  const trail = useRef<HTMLDivElement>(null);
  const [direction, setDirection] = useState(1);

  // Where reading starts, once per checkpoint.
  useEffect(() => {
    if (placed.current || !resumeKnown || scenes.length === 0) return;
    placed.current = true;
    const resume = state.resumeBeatId || null;
    setCurrent(sceneIndexOf(scenes, resume));
    setFurthest(resume ? scenes.length - 1 : 0);
    enteredAt.current = Date.now();
  }, [resumeKnown, scenes, state.resumeBeatId]);

  // Closing shows the last scene.
  useEffect(() => {
    if (state.closeResult && scenes.length > 0) {
      setCurrent(scenes.length - 1);
      setFurthest((f) => Math.max(f, scenes.length - 1));
    }
  }, [state.closeResult, scenes.length]);

  const scene = scenes[Math.min(current, scenes.length - 1)];
  const sceneLastBeat = scene?.beats[scene.beats.length - 1]?.beat.id ?? null;

  // Each newly shown scene is reported as read up to its last beat.
  useEffect(() => {
    if (arriving || !sceneLastBeat || viewed.current === sceneLastBeat) return;
    viewed.current = sceneLastBeat;
    markBeatViewed(checkpointId, sceneLastBeat);
    lessonBeatsStore.getState().markViewed(checkpointId, sceneLastBeat);
  }, [arriving, sceneLastBeat, checkpointId]);

  const moveTo = (next: number, keepTrail: boolean) => {
    if (!scene || next === current || next < 0 || next >= scenes.length) return;
    for (const share of dwellShares(scene, (Date.now() - enteredAt.current) / 1000)) {
      reportDwell(pathId, share.beatId, share.seconds);
    }
    enteredAt.current = Date.now();
    const before = trail.current?.getBoundingClientRect().top ?? 0;
    setDirection(next > current ? 1 : -1);
    setCurrent(next);
    setFurthest((f) => Math.max(f, next));
    if (keepTrail) {
      requestAnimationFrame(() => {
        const after = trail.current?.getBoundingClientRect().top ?? before;
        window.scrollBy({ top: after - before });
      });
    } else {
      document.getElementById("lesson-top")?.scrollIntoView({ behavior: prefersReducedMotion() ? "auto" : "smooth" });
    }
  };

  const sceneBox = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = sceneBox.current;
    if (!box || prefersReducedMotion() || typeof box.animate !== "function") return;
    box.animate(
      [
        { opacity: 0, transform: `translateY(${10 * direction}px)` },
        { opacity: 1, transform: "translateY(0)" },
      ],
      { duration: 180, easing: "ease-out" },
    );
  }, [current, direction]);

  if (state.locked) {
    markLessonLocked(pathId);
    return <Navigate replace to={`/learn/v4/${encodeURIComponent(pathId)}`} />;
  }
  if (session.pathNotFound) {
    return (
      <div className="mx-auto flex max-w-xl flex-col gap-2 p-8" data-component="PathV4Session">
        <h1 className="type-heading-md">Path not found</h1>
        <p className="type-body-md">This learning path doesn't exist or you don't have access to it.</p>
      </div>
    );
  }

  const title = path ? derivePathTitle(path) : null;
  const recap = state.beats.some((b) => b.type === "recap");
  const last = scene !== undefined && current >= scenes.length - 1;
  const canFinish = last && state.beats.length > 0 && (recap || (state.streamDone && !state.waiting));
  const awaited = state.waiting || state.beats.length === 0;
  const working = last && resumeKnown && !complete && !state.preparing && awaited;

  const body = (
    <div
      data-component="PathV4Session"
      data-screen="PathV4Session"
      data-mode={!resumeKnown ? "opening" : arriving ? "arriving" : complete ? "complete" : "reading"}
      className="mx-auto flex w-full max-w-3xl flex-col gap-6 px-4 py-6 sm:px-8"
    >
      <span id="lesson-top" />
      <LessonSessionHeader
        pathId={pathId}
        path={path}
        checkpoint={checkpoint}
        opening={opening}
        arriving={arriving}
        reading={resumeKnown && !arriving}
        title={title}
      />
      {resumeKnown && (
        <LessonRevisionReview checkpointId={checkpointId} onApplied={() => void session.refreshBeats()} />
      )}
      {state.preparing && (
        <div className="flex flex-col gap-2">
          <LessonPreparationNotice
            path={{
              ...(path ?? ({ id: pathId } as LearningPathRecord)),
              preparation_status: state.preparationFailed ? "failed" : "preparing",
              preparation_notification_eligible: state.preparationNotificationEligible,
            }}
            onRetried={() => void session.refreshBeats()}
          />
          <Link
            to={`/learn/v4/${encodeURIComponent(pathId)}`}
            className="type-body-sm self-start text-(--color-text-link)"
          >
            Back to your path
          </Link>
        </div>
      )}
      {state.error && (
        <div role="alert" className="flex flex-col gap-2 rounded-lg border border-(--color-divider-subtle) p-4">
          <p className="type-label-md">Let's pick this back up</p>
          <p className="type-body-sm">{state.error}</p>
          <Button
            size="sm"
            className="self-start"
            disabled={session.refreshing}
            onClick={() => void session.refreshBeats()}
          >
            {session.refreshing ? "Reopening…" : "Try again"}
          </Button>
        </div>
      )}
      {!resumeKnown && !state.error && (
        <div role="status" className="flex items-center gap-2">
          <Spinner size="sm" /> Opening
        </div>
      )}
      {arriving && !state.preparing && path && <PrefaceArrival title={title ?? ""} state={state} path={path} />}
      {!arriving && scene && (
        <>
          <div ref={trail}>
            <LessonSceneTrail scenes={scenes} current={current} furthest={furthest} onChoose={(i) => moveTo(i, true)} />
          </div>
          <div ref={sceneBox} className="relative">
            <LessonSceneView scene={scene} session={session} figures={figures} />
            <MarginNotesLayer
              store={notes}
              sceneRef={sceneBox}
              sceneKey={scene.id}
              chatOpen={chatOpen}
              onAsk={(quote, note, beatId) => {
                const chat = usePathChatStore.getState();
                chat.attachPassage({ text: note ? `${quote}\n\n${note}` : quote, beatId });
                chat.openChat();
              }}
            />
          </div>
        </>
      )}
      {working && (
        <p role="status" className="type-body-sm flex items-center gap-2 text-(--color-text-secondary)">
          <Spinner size="sm" />
          {state.beats.length === 0 ? "Pelloch is preparing your first scene…" : "Preparing what comes next…"}
        </p>
      )}
      {complete && last && path && <LessonCompletionCard pathId={pathId} path={path} opening={opening} />}
      {!arriving && scene && (
        <footer className="flex flex-wrap items-center gap-2 border-t border-(--color-divider-subtle) pt-4">
          {current > 0 && (
            <Button variant="secondary" onClick={() => moveTo(current - 1, false)}>
              Previous
            </Button>
          )}
          <span className="flex-1" />
          {!last && (
            <Button data-action="continue" onClick={() => moveTo(current + 1, false)}>
              Continue
            </Button>
          )}
          {canFinish && !complete && (
            <Button data-action="finish" disabled={state.closing} onClick={() => void session.closeCheckpoint()}>
              {state.closing ? "Wrapping up…" : "Finish this lesson"}
            </Button>
          )}
        </footer>
      )}
      {state.closeError && (
        <div role="alert" className="flex flex-col gap-1">
          {state.closeError.title && <p className="type-label-md">{state.closeError.title}</p>}
          <p className="type-body-sm">{state.closeError.message}</p>
        </div>
      )}
    </div>
  );

  if (!detail) return body;
  return (
    <PathWorkspace detail={detail} checkpointId={checkpointId} lastBeatId={sceneLastBeat}>
      {body}
    </PathWorkspace>
  );
}
export default PathV4Session;
