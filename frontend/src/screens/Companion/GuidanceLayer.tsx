/**
 * The companion's own layer: the small cursor riding beside the pointer, its bubble, the ring
 * around the target and the one-line input, over the guide of `CompanionGuidance`. The shell's
 * events reach the guide here.
 */
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { listen } from "../../lib/core/bridge";
import { cmdOptionHeld, focusWindow } from "../../lib/core/commands";
import { CompanionGuidance, MESSAGES, type GuidanceView } from "../../lib/companion/guidance";
import { shellGuidanceDeps } from "../../lib/companion/deps";
import { ghostTargetPoint, ringRect, type Point } from "../../lib/companion/geometry";
import { PREPARING_TEXT_MS, PREPARING_TEXTS } from "../../lib/guidance/preparing-texts";
import { PellochThinking } from "../../ui/figure/PellochThinking";
import { useWindowSize } from "../../lib/shared/window-size";
import { useCompanionMotion } from "./useCompanionMotion";
import { useIdleScript } from "./useIdleScript";
import "./companion.css";

const CHORD_POLL_MS = 100;
const INPUT_FOCUS_DELAY_MS = 60;

function PreparingText() {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % PREPARING_TEXTS.length), PREPARING_TEXT_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="companion-preparing">
      <PellochThinking size={28} />
      <span>{PREPARING_TEXTS[index]}</span>
    </div>
  );
}

function GuidanceBubble({ view }: { view: GuidanceView }) {
  const progress = view.progress ? `Step ${view.progress.step} of ${view.progress.of}` : null;
  const preparing = view.preparing && !view.handOff;
  let body;
  if (preparing) body = <PreparingText />;
  else if (view.status) body = <div className="companion-status">{view.status}</div>;
  else if (view.done) body = <div className="companion-complete">{MESSAGES.complete}</div>;
  else if (view.instruction)
    body = (
      <>
        <div className="companion-instruction">{view.instruction}</div>
        {view.why ? <div className="companion-why">{view.why}</div> : null}
      </>
    );
  return (
    <>
      {progress ? (
        <div className="companion-progress" data-affordance-id="pelloch-step-progress" data-affordance-label={progress}>
          {progress}
        </div>
      ) : null}
      {body}
      {view.warning && !view.preparing ? <div className="companion-warning">{view.warning}</div> : null}
    </>
  );
}

export function GuidanceLayer() {
  const [greetingOver, setGreetingOver] = useState(false);
  const guidance = useMemo(() => new CompanionGuidance(shellGuidanceDeps(() => setGreetingOver(true))), []);
  useEffect(() => () => guidance.dispose(), [guidance]);
  const view = useSyncExternalStore(
    useCallback((listener) => guidance.subscribe(listener), [guidance]),
    () => guidance.view(),
  );
  const userActions = useRef(0);
  const [inputOpen, setInputOpen] = useState(false);
  const [inputText, setInputText] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const cursorRef = useRef<HTMLDivElement>(null);
  const { width, height } = useWindowSize();
  const idle = useIdleScript(greetingOver || view.guiding, userActions);

  // The shell's events, then a goal seeded before the page loaded.
  useEffect(() => {
    const handlers: [string, (payload: unknown) => void][] = [
      ["companion-new-goal", (goal) => guidance.goalFromEvent(goal)],
      ["companion-deploy", () => guidance.deploy()],
      ["companion-controls", (shown) => guidance.setControlsShown(shown === true)],
      ["companion-correct", (hint) => void guidance.correct(hint)],
      ["companion-advance", () => void guidance.advance()],
      ["companion-cancel", () => guidance.cancel()],
      [
        "companion-user-action",
        (action) => {
          userActions.current += 1;
          guidance.userAction(action);
        },
      ],
    ];
    const unlistens = handlers.map(([event, handler]) =>
      listen(event, (e) => handler(e.payload)).catch(() => () => {}),
    );
    guidance.goalFromSeed();
    return () => {
      for (const unlisten of unlistens) void unlisten.then((stop) => stop());
    };
  }, [guidance]);

  // Cmd+Option: a reset while guiding, else the one-line input.
  useEffect(() => {
    let held = false;
    let focusTimer: ReturnType<typeof setTimeout> | undefined;
    const timer = setInterval(() => {
      void cmdOptionHeld()
        .then((now) => {
          const pressed = now === true && !held;
          held = now === true;
          if (!pressed) return;
          if (guidance.view().guiding) {
            guidance.reset();
            return;
          }
          setGreetingOver(true);
          setInputOpen(true);
          void focusWindow().catch(() => {});
          clearTimeout(focusTimer);
          focusTimer = setTimeout(() => inputRef.current?.focus(), INPUT_FOCUS_DELAY_MS);
        })
        .catch(() => {});
    }, CHORD_POLL_MS);
    return () => {
      clearInterval(timer);
      clearTimeout(focusTimer);
    };
  }, [guidance]);

  const target = view.guiding && !view.done ? view.target : null;
  const ghost: Point | null = target ? ghostTargetPoint(target, width, height) : idle.point;
  useCompanionMotion(cursorRef, ghost);
  const ring = target ? ringRect(target, width, height) : null;

  const submit = () => {
    const goal = inputText;
    setInputOpen(false);
    setInputText("");
    guidance.goalFromInput(goal);
  };

  const bubble = view.guiding ? (
    <GuidanceBubble view={view} />
  ) : inputOpen ? (
    <input
      ref={inputRef}
      className="companion-input"
      placeholder="Ask Pelloch anything…"
      size={21}
      value={inputText}
      onChange={(e) => setInputText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && !e.shiftKey) {
          e.preventDefault();
          submit();
        } else if (e.key === "Escape") {
          setInputOpen(false);
          setInputText("");
        }
      }}
    />
  ) : idle.text ? (
    <span className={idle.highlighted ? "companion-idle highlighted" : "companion-idle"}>{idle.text}</span>
  ) : null;

  return (
    <div
      className="companion-layer"
      data-hidden={view.hidden ? "1" : undefined}
      data-guiding={view.guiding ? "1" : undefined}
    >
      {ring ? (
        <div
          className={view.thinking ? "companion-ring thinking" : "companion-ring"}
          style={{
            left: ring.left,
            top: ring.top,
            width: ring.width,
            height: ring.height,
            borderRadius: ring.radius,
          }}
        />
      ) : null}
      <div className="companion-cursor" ref={cursorRef}>
        <svg className="companion-arrow" width="22" height="24" viewBox="0 0 22 24" aria-hidden="true">
          <path d="M2 2 L19 12 L11 13.5 L7 21 Z" />
          <circle cx="9.5" cy="11" r="1.6" />
        </svg>
        {bubble ? (
          <div className={view.controlsShown && view.coach ? "companion-bubble faded" : "companion-bubble"}>
            {bubble}
          </div>
        ) : null}
      </div>
    </div>
  );
}
