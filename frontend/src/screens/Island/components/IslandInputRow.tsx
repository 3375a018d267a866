import { composerDrawable } from "../useQuickCapture";
import { useLayoutEffect, type KeyboardEvent, type RefObject } from "react";
import type { CoachChecklistState } from "../useCoachChecklist";
import type { IslandState } from "../useIsland";
import { coachChord } from "./CoachChecklist";
import type { QuickCaptureState } from "../useQuickCapture";

const MAX_INPUT_HEIGHT = 62;

function placeholderOf(island: IslandState, coach: CoachChecklistState): string {
  if (coach.coachOn) return "What are you working on? (I'll give you a checklist)";
  return island.context.selectedText ? "Ask about the selected text…" : "Ask Pelloch Anything...";
}

/** The text area and the bar's buttons; the same row closes the bar and the card. */
export function IslandInputRow({
  island,
  coach,
  capture,
  inputRef,
  onMinimise,
  minimiseId,
}: {
  island: IslandState;
  coach: CoachChecklistState;
  capture: QuickCaptureState;
  inputRef: RefObject<HTMLTextAreaElement | null>;
  onMinimise: () => void;
  minimiseId: "agent-island-minimize" | "agent-island-collapse";
}) {
  const { input, setInput, streaming, capturing, summoning, captureOn, launchCursorNext } = island;
  const drawable = composerDrawable(island);

  useLayoutEffect(() => {
    const area = inputRef.current;
    if (!area) return;
    area.style.height = "auto";
    area.style.height = `${Math.min(area.scrollHeight, MAX_INPUT_HEIGHT)}px`;
  }, [input, inputRef]);

  // With coach mode on, the text is the goal of a new checklist instead of a question.
  const send = () => {
    if (coach.coachOn) void coach.start(input);
    else void island.send();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (!capturing) send();
  };
  const sendDisabled = streaming || summoning || !input.trim() || capturing;

  return (
    <div className="island-input-row">
      <textarea
        ref={inputRef}
        className="island-input"
        rows={1}
        value={input}
        placeholder={placeholderOf(island, coach)}
        onChange={(e) => setInput(e.target.value)}
        onKeyDown={onKeyDown}
        data-affordance-id="agent-island-input"
        data-affordance-label="Pelloch message input"
        data-affordance-action="input"
      />
      {!(capture.open && drawable) && (
        <button
          type="button"
          className="island-icon-button"
          // Without a screen to keep the composer cannot open: the button stays, unavailable.
          disabled={streaming || !drawable || capture.outcome === "saving"}
          aria-busy={capture.outcome === "saving" || undefined}
          title="Add a captioned bookmark"
          aria-label="Add bookmark"
          onClick={() => capture.setOpen(true)}
          data-affordance-id="agent-island-quick-capture"
          data-affordance-label="Open the bookmark composer"
          data-affordance-action="click"
        >
          {capture.outcome === "saved" ? "✓ Saved" : capture.outcome === "failed" ? "Not saved" : "🔖"}
        </button>
      )}
      <button
        type="button"
        className="island-toggle"
        aria-pressed={captureOn}
        title={captureOn ? "Screen capture on" : "Screen capture off"}
        onClick={() => island.setCaptureOn(!captureOn)}
        data-affordance-id="agent-island-toggle-capture"
        data-affordance-label="Toggle screen capture"
        data-affordance-action="toggle"
      >
        ◉
      </button>
      <button
        type="button"
        className="island-toggle"
        aria-pressed={launchCursorNext}
        title="Launch Pelloch the Cursor with your next prompt"
        onClick={() => island.setLaunchCursorNext(!launchCursorNext)}
        data-affordance-id="agent-island-toggle-cursor"
        data-affordance-label="Launch cursor on next prompt"
        data-affordance-action="toggle"
      >
        {launchCursorNext ? "✓" : "➚"}
      </button>
      <button
        type="button"
        className="island-toggle"
        aria-pressed={coach.coachOn}
        title={`Coach me through this step by step - hold ${coachChord()} when stuck`}
        onClick={() => coach.setCoachOn(!coach.coachOn)}
        data-affordance-id="agent-island-toggle-coach"
        data-affordance-label="Coach steps"
        data-affordance-action="toggle"
      >
        ☑
      </button>
      <button
        type="button"
        className="island-icon-button"
        title="Minimize into the notch"
        onClick={onMinimise}
        data-affordance-id={minimiseId}
        data-affordance-label="Minimize Pelloch into the notch"
        data-affordance-action="click"
      >
        ⌃
      </button>
      <button
        type="button"
        className="island-send"
        disabled={sendDisabled}
        title={capturing ? "Capturing your screen…" : undefined}
        onClick={send}
        data-affordance-id="agent-island-send-message"
        data-affordance-label="Send message"
        data-affordance-action="click"
      >
        ↑
      </button>
    </div>
  );
}
