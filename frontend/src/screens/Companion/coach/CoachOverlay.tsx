/**
 * The coach's layer of the companion window: a ghost arrow where the user held Ctrl+Shift, a menu
 * of help options beside it, and while the companion guides a chosen option, a dock beside the
 * target with "correct it", "next step" and "dismiss".
 */
import "./coach.css";
import { useWindowSize } from "../../../lib/shared/window-size";
import { dockPlace, menuPlace } from "./geometry";
import { useCoachOverlay, type CoachOverlayModel } from "./useCoachOverlay";

const SKELETON_ROWS = 3;

function GhostArrow() {
  return (
    <svg className="coach-ghost-arrow" width="28" height="28" viewBox="0 0 28 28" aria-hidden="true">
      <path d="M3 2 L3 23 L9 17.5 L13 26 L17 24 L13 15.8 L21 15.8 Z" />
    </svg>
  );
}

function CoachMenu({ coach }: { coach: CoachOverlayModel }) {
  const { state } = coach;
  const ghost = state.ghost!;
  const view = useWindowSize();
  const place = menuPlace(ghost.x, ghost.y, view.width, view.height);
  if (state.deployingLabel !== null) {
    return (
      <div className="coach-deploying" style={{ left: place.left, top: place.top }} data-component="CoachDeploying">
        {state.deployingLabel}
      </div>
    );
  }
  return (
    <div className="coach-menu" style={{ left: place.left, top: place.top }} data-component="CoachMenu">
      {state.options.map((option) => (
        <button
          key={option.id}
          type="button"
          className="coach-option"
          onClick={() => coach.chooseOption(option)}
          onContextMenu={(event) => {
            event.preventDefault();
            coach.chooseOption(option);
          }}
          data-affordance-id={`coach-option-${option.id}`}
          data-affordance-label={option.label}
          data-affordance-action="click"
        >
          {option.label}
        </button>
      ))}
      {state.loading &&
        state.options.length === 0 &&
        Array.from({ length: SKELETON_ROWS }, (_, i) => (
          <div key={i} className="coach-option-skeleton" data-component="CoachOptionSkeleton" />
        ))}
      <input
        className="coach-input"
        placeholder="Can I…"
        value={coach.customText}
        onChange={(event) => coach.setCustomText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey) {
            event.preventDefault();
            coach.sendCustom();
          }
        }}
        data-affordance-id="coach-custom-input"
        data-affordance-label="Ask for custom help"
        data-affordance-action="input"
      />
    </div>
  );
}

function CoachDock({ coach }: { coach: CoachOverlayModel }) {
  const { state } = coach;
  const region = state.anchorRegion!;
  const view = useWindowSize();
  const place = dockPlace(region, view.width, view.height);
  return (
    <div className="coach-dock" style={{ left: place.left, top: place.top }} data-component="CoachDock">
      <div className="coach-toolbar">
        {[
          {
            id: "coach-toolbar-correct",
            label: "This is wrong, correct it",
            text: "This is wrong - correct it",
            act: coach.openCorrection,
          },
          { id: "coach-toolbar-next", label: "Next step", text: "Next step", act: coach.nextStep },
          { id: "coach-toolbar-dismiss", label: "Dismiss", text: "Dismiss", act: coach.dismiss },
        ].map((button) => (
          <button
            key={button.id}
            type="button"
            onClick={button.act}
            data-affordance-id={button.id}
            data-affordance-label={button.label}
            data-affordance-action="click"
          >
            {button.text}
          </button>
        ))}
      </div>
      {state.correcting && (
        <div className="coach-correct">
          <input
            ref={coach.correctInput}
            placeholder="Where is it really? e.g. top-right"
            value={coach.correctionText}
            onChange={(event) => coach.setCorrectionText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                coach.sendCorrection();
              } else if (event.key === "Escape") {
                event.stopPropagation();
                coach.cancelCorrection();
              }
            }}
            data-affordance-id="coach-correct-input"
            data-affordance-label="Say where the target really is"
            data-affordance-action="input"
          />
          <button
            type="button"
            onClick={coach.sendCorrection}
            data-affordance-id="coach-correct-send"
            data-affordance-label="Re-evaluate"
            data-affordance-action="click"
          >
            Re-evaluate with this hint
          </button>
        </div>
      )}
    </div>
  );
}

export function CoachOverlay() {
  const coach = useCoachOverlay();
  const { state } = coach;
  const phase = state.launching ? "launch" : state.closing ? "closing" : state.active ? "active" : "idle";
  return (
    <div className="coach-overlay" data-component="CoachOverlay" data-phase={phase}>
      {state.ghost && (
        <>
          <div className="coach-ghost" style={{ left: state.ghost.x, top: state.ghost.y }} data-component="CoachGhost">
            <GhostArrow />
          </div>
          <CoachMenu coach={coach} />
        </>
      )}
      {state.dockVisible && state.anchorRegion && <CoachDock coach={coach} />}
    </div>
  );
}
