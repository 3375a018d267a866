import { Component, type ErrorInfo, type ReactNode } from "react";
import type { LessonSession } from "../../../lib/paths/lesson-session";
import { ANNOTATABLE_TYPES, type Scene } from "../../../lib/paths/lesson";
import type { Beat } from "../../../lib/paths/records";
import { reportCrash } from "../../../lib/telemetry/crash-report";
import type { CodeCalls } from "../widgets/CodeBlockView";
import { InteractiveBeat, SandboxTask } from "../widgets/InteractiveBeat";
import {
  CheckpointCheckUnderstandingForm,
  CheckpointSummaryBox,
  ComingSoon,
  ResearchBeat,
  VoiceCheckin,
} from "./LessonBeats";
import { ProseBeat } from "./ProseBeat";

class BeatBoundary extends Component<{ children?: ReactNode }, { crashed: boolean }> {
  override state = { crashed: false };
  static getDerivedStateFromError() {
    return { crashed: true };
  }
  override componentDidCatch(error: Error, info: ErrorInfo) {
    reportCrash(error, { boundary: "lesson-beat", componentStack: info.componentStack });
  }
  override render() {
    if (!this.state.crashed) return this.props.children;
    return (
      <div role="status" className="rounded-lg border border-(--color-divider-subtle) p-4">
        <p className="type-label-md">This part hit a snag</p>
        <p className="type-body-sm">It couldn't render - the rest of the lesson keeps going.</p>
      </div>
    );
  }
}

function BeatBody({ beat, session, code }: { beat: Beat; session: LessonSession; code: CodeCalls }) {
  const { state } = session;
  switch (beat.type) {
    case "hook":
    case "teach":
    case "example":
      return <ProseBeat beat={beat} code={code} />;
    case "check":
      return (
        <CheckpointCheckUnderstandingForm
          beat={beat}
          graded={state.grades[beat.id]}
          onSubmit={(answer) => session.submitCheck(beat, answer)}
          onSkip={() => session.skipCheck(beat)}
        />
      );
    case "interactive":
      return <InteractiveBeat beat={beat} submit={(prediction) => session.submitPrediction(beat, prediction)} />;
    case "sandbox_task":
      return <SandboxTask beat={beat} calls={code} />;
    case "voice_checkin":
      return (
        <VoiceCheckin
          beat={beat}
          result={state.voice[beat.id]}
          onSubmit={(recording) => session.submitVoice(beat, recording)}
          onSkip={() => session.skipCheck(beat)}
        />
      );
    case "recap":
      return <CheckpointSummaryBox beat={beat} />;
    case "research":
      return <ResearchBeat beat={beat} />;
    default:
      return <ComingSoon type={beat.type} />;
  }
}

/** One scene's beats, each in its own boundary, marked with its id and type. */
export function LessonSceneView({
  scene,
  session,
  figures = null,
}: {
  scene: Scene;
  session: LessonSession;
  /** In the edition look, the practice beats' figure numbers. */
  figures?: ReadonlyMap<string, number> | null;
}) {
  const code: CodeCalls = {
    run: (beat, source) => session.runCode(beat, source),
    walk: (beat, source) => session.walkThroughCode(beat, source),
  };
  return (
    <div className="flex flex-col gap-6" data-scene-id={scene.id} data-scene-kind={scene.kind}>
      {scene.beats.map(({ beat, index }) => (
        <div
          key={beat.id}
          data-beat-id={beat.id}
          data-beat-type={beat.type}
          data-annotatable={ANNOTATABLE_TYPES.has(beat.type) || undefined}
          data-section-index={index}
        >
          {figures?.has(beat.id) ? (
            <figure data-part="lesson-figure" className="flex flex-col gap-2">
              <BeatBoundary>
                <BeatBody beat={beat} session={session} code={code} />
              </BeatBoundary>
              <figcaption className="type-label-sm text-(--color-text-secondary)">
                Fig. {figures.get(beat.id)}
              </figcaption>
            </figure>
          ) : (
            <BeatBoundary>
              <BeatBody beat={beat} session={session} code={code} />
            </BeatBoundary>
          )}
        </div>
      ))}
    </div>
  );
}
