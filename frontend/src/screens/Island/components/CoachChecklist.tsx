/**
 * The coach checklist panel: the service's reading of the goal and then the steps, typed in one
 * after another, each ticked off once the screen shows it done.
 */
import { usesCommandKey } from "../../../lib/core/platform-keys";
import "./coach-checklist.css";
import { useEffect, useState } from "react";
import { PellochLoading } from "../../../ui/figure";
import type { CoachChecklistState } from "../useCoachChecklist";

/** The chord held for a pointer to the right spot: Control and Shift, in the platform's own writing. */
export function coachChord(commandKey: boolean = usesCommandKey()): string {
  return commandKey ? "⌃⇧" : "Ctrl+Shift";
}
const LOADING_TEXTS = ["Reading your screen", "Finding the right steps", "Putting them in order"];
const LOADING_TEXT_MS = 1_400;
const HEADER_CHAR_MS = 12;
const STEP_CHAR_MS = 16;

/** How far the typing has come: the header (part −1), then step `part`, `chars` characters in. */
interface Reveal {
  part: number;
  chars: number;
}

function useReveal(header: string, titles: readonly string[]): Reveal {
  const [reveal, setReveal] = useState<Reveal>({ part: -1, chars: 0 });
  const empty = titles.length === 0;
  useEffect(() => {
    if (empty) setReveal({ part: -1, chars: 0 });
  }, [empty]);
  const { part, chars } = reveal;
  const text = part < 0 ? header : titles[part];
  useEffect(() => {
    if (empty || text === undefined) return;
    if (chars >= text.length) {
      setReveal({ part: part + 1, chars: 0 });
      return;
    }
    const timer = setTimeout(() => setReveal({ part, chars: chars + 1 }), part < 0 ? HEADER_CHAR_MS : STEP_CHAR_MS);
    return () => clearTimeout(timer);
  }, [empty, text, part, chars]);
  return reveal;
}

function LoadingSteps() {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % LOADING_TEXTS.length), LOADING_TEXT_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="island-coach-loading" data-component="CoachChecklistLoading">
      <PellochLoading work="searching" size={56} label="Drafting your checklist" />
      <span>{LOADING_TEXTS[index]}…</span>
    </div>
  );
}

export function CoachChecklist({ coach }: { coach: CoachChecklistState }) {
  const { steps, interpretation, loading, error, doneIds } = coach;
  const header = interpretation || "Here's your plan:";
  const reveal = useReveal(
    header,
    steps.map((s) => s.title),
  );

  let content;
  if (error) {
    content = <p className="island-coach-error">{error}</p>;
  } else if (loading && steps.length === 0) {
    content = <LoadingSteps />;
  } else {
    const headerTyped = reveal.part < 0 ? header.slice(0, reveal.chars) : header;
    const allRevealed = reveal.part >= steps.length;
    content = (
      <>
        <p className="island-coach-header">{headerTyped}</p>
        <ol className="island-coach-steps">
          {steps.slice(0, Math.max(0, reveal.part + 1)).map((step, i) => {
            const typing = i === reveal.part;
            const done = !typing && doneIds.includes(step.id);
            return (
              <li key={step.id} className="island-coach-step" data-done={done ? "1" : "0"} data-step-id={step.id}>
                <span className="island-coach-step-title">
                  {typing ? step.title.slice(0, reveal.chars) : step.title}
                  {typing && <span className="island-coach-caret" aria-hidden />}
                </span>
                {!typing && step.detail && <span className="island-coach-step-detail">{step.detail}</span>}
              </li>
            );
          })}
        </ol>
        {allRevealed && !loading && (
          <p className="island-coach-hint">
            Hold {coachChord()} whenever you're stuck - I'll point you to the right spot.
          </p>
        )}
      </>
    );
  }

  return (
    <div className="island-root island-coach" data-component="CoachChecklist">
      <div className="island-card-header">
        <strong>Pelloch</strong>
        {!loading && steps.length > 0 && (
          <button
            type="button"
            className="island-icon-button"
            title="Refresh"
            onClick={coach.refresh}
            data-affordance-id="agent-island-refresh"
            data-affordance-label="Refresh - re-run the last request against the current screen"
            data-affordance-action="click"
          >
            ↻
          </button>
        )}
      </div>
      {content}
    </div>
  );
}
