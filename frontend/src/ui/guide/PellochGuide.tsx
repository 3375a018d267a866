/**
 * The guide figure of the in-app tours: the assistant flies next to a control, dims the page
 * around it, rings it, taps it and explains it in a speech card. The tours say which control and
 * which words; this component does the rest, and with reduced motion it moves at once.
 */
import "./guide.css";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { PellochMotion, type Mood } from "../figure";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { useWindowSize } from "../../lib/shared/window-size";
import {
  FIGURE_SIZE,
  STRAIGHT_EASING,
  outsetRect,
  placeGuide,
  planFlight,
  pokeDirection,
  type GuideRect,
  type GuideSide,
} from "../../lib/guide/placement";
import { GUIDE_ROOT_ATTRIBUTE } from "./useGuideTarget";

export interface GuideAction {
  label: string;
  id: string;
  handler: () => void;
  /** Plays the leave animation before the handler. */
  leaves?: boolean;
}

export interface GuideChoice {
  id: string;
  label: string;
  handler: () => void;
  disabled?: boolean;
}

export interface PellochGuideProps {
  target: GuideRect | null;
  stepKey: string;
  mood?: Mood;
  prefer?: readonly GuideSide[];
  /** The card's text; none means no card. */
  words?: string | null;
  /** Shown beside the card's text (a step's pictures, say); without it the text has the card's width. */
  aside?: ReactNode;
  primary?: GuideAction;
  secondary?: Omit<GuideAction, "leaves">;
  choices?: readonly GuideChoice[];
  onTap?: () => void;
  onVanish?: () => void;
  onSkip?: () => void;
  coach?: boolean;
  name?: string;
}

export const LEAVE_MS = 280;
export const SCRIM_LEAVE_MS = 240;
export const VANISH_MS = 420;
export const TRAVEL_WATCHDOG_MS = 2_500;
export const TAP_DELAY_MS = 350;
const POKE_PX = 16;
const POKE_MS = 220;
const TAP_RING_MS = 750;
const TAP_RING_SIZE = 28;
const REST_TOLERANCE = 2;
const TYPE_LIMIT_MS = 650;
const TYPE_CHAR_MS = 14;

const translate = (p: { x: number; y: number }) => `translate(${p.x}px, ${p.y}px)`;

/** A rectangle gliding on a spring (stiffness 240, damping 30, mass 1) towards its target. */
function useSpringRect(goal: GuideRect, instant: boolean): GuideRect {
  const [shown, setShown] = useState(goal);
  const state = useRef({ value: goal, velocity: { left: 0, top: 0, width: 0, height: 0, radius: 0 } });
  const key = `${goal.left},${goal.top},${goal.width},${goal.height},${goal.radius}`;
  useEffect(() => {
    if (instant) {
      state.current = { value: goal, velocity: { left: 0, top: 0, width: 0, height: 0, radius: 0 } };
      setShown(goal);
      return;
    }
    let frame = 0;
    let last = performance.now();
    const fields = ["left", "top", "width", "height", "radius"] as const;
    const step = (now: number) => {
      const dt = Math.min(0.05, (now - last) / 1000);
      last = now;
      const { value, velocity } = state.current;
      const next = { ...value };
      const speed = { ...velocity };
      let moving = false;
      for (const f of fields) {
        const force = -240 * (value[f] - goal[f]) - 30 * velocity[f];
        speed[f] = velocity[f] + force * dt;
        next[f] = value[f] + speed[f] * dt;
        if (Math.abs(next[f] - goal[f]) > 0.1 || Math.abs(speed[f]) > 0.1) moving = true;
      }
      state.current = moving ? { value: next, velocity: speed } : { value: goal, velocity: { ...speed, ...zero } };
      setShown(state.current.value);
      if (moving) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
    // The goal is read through its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, instant]);
  return shown;
}
const zero = { left: 0, top: 0, width: 0, height: 0, radius: 0 };

/** The card's text typed in over min(650, 14 × length) ms. */
function useTyped(text: string, instant: boolean): number {
  const [count, setCount] = useState(instant ? text.length : 0);
  useEffect(() => {
    if (instant || text.length === 0) {
      setCount(text.length);
      return;
    }
    setCount(0);
    const total = Math.min(TYPE_LIMIT_MS, TYPE_CHAR_MS * text.length);
    const started = performance.now();
    const timer = setInterval(() => {
      const n = Math.min(text.length, Math.ceil(((performance.now() - started) / total) * text.length));
      setCount(n);
      if (n >= text.length) clearInterval(timer);
    }, 16);
    return () => clearInterval(timer);
  }, [text, instant]);
  return count;
}

function actionAttributes(id: string, label: string, ghost: boolean) {
  return ghost ? {} : { "data-affordance-id": id, "data-affordance-label": label, "data-affordance-action": "click" };
}

function CardBody({
  props,
  typed,
  ghost,
  leave,
}: {
  props: PellochGuideProps;
  typed: number;
  ghost: boolean;
  leave: (handler: () => void) => void;
}) {
  const words = props.words ?? "";
  const complete = typed >= words.length;
  const { primary, secondary, choices = [], onSkip } = props;
  const text = (
    <p className="guide-card-text" aria-hidden={ghost ? undefined : true}>
      {ghost ? words : words.slice(0, typed)}
    </p>
  );
  return (
    <>
      {props.aside ? (
        <div className="guide-card-line">
          {text}
          <div className="guide-card-aside" data-part="aside">
            {props.aside}
          </div>
        </div>
      ) : (
        text
      )}
      {!ghost && <span className="guide-sr-only">{words}</span>}
      <div className="guide-card-after" data-shown={complete || ghost ? "1" : "0"}>
        {choices.length > 0 && (
          <div className="guide-card-choices">
            {choices.map((choice) => (
              <button
                key={choice.id}
                type="button"
                disabled={choice.disabled}
                onClick={choice.handler}
                {...actionAttributes(choice.id, choice.label, ghost)}
              >
                {choice.label}
              </button>
            ))}
          </div>
        )}
        <div className="guide-card-footer">
          {onSkip && (
            <button
              type="button"
              className="guide-skip"
              onClick={() => leave(onSkip)}
              {...actionAttributes("walkthrough.skip", "Skip the walkthrough", ghost)}
            >
              Skip
            </button>
          )}
          <span className="guide-card-footer-gap" />
          {secondary && (
            <button
              type="button"
              className="guide-secondary"
              onClick={secondary.handler}
              {...actionAttributes(secondary.id, secondary.label, ghost)}
            >
              {secondary.label}
            </button>
          )}
          {primary && (
            <button
              type="button"
              className="guide-primary"
              onClick={() => (primary.leaves ? leave(primary.handler) : primary.handler())}
              {...actionAttributes(primary.id, primary.label, ghost)}
            >
              {primary.label}
            </button>
          )}
        </div>
      </div>
    </>
  );
}

export function PellochGuide(props: PellochGuideProps) {
  const { target, stepKey, mood = "idle", prefer = [], words = null, onTap, onVanish, coach = false } = props;
  const name = props.name ?? "Pelloch";
  const reduced = prefersReducedMotion();
  const view = useWindowSize();
  const lastTarget = useRef<GuideRect | null>(null);
  if (target) lastTarget.current = target;
  const known = lastTarget.current;

  const ghostRef = useRef<HTMLDivElement>(null);
  const [cardHeight, setCardHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const ghost = ghostRef.current;
    if (!ghost) {
      setCardHeight(null);
      return;
    }
    const read = () => setCardHeight(ghost.offsetHeight || null);
    read();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(read) : null;
    observer?.observe(ghost);
    return () => observer?.disconnect();
  }, [words]);

  const centre: GuideRect = { left: view.width / 2, top: view.height / 2, width: 0, height: 0, radius: 0 };
  const placement = placeGuide(known ?? centre, known ? prefer : ["over"], !!words, cardHeight, view);

  const figureRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const tapRef = useRef<HTMLDivElement>(null);
  const position = useRef<{ x: number; y: number } | null>(null);
  const lastStep = useRef<string | null>(null);
  const [resting, setResting] = useState(false);
  const [travelling, setTravelling] = useState(false);
  const [leaving, setLeaving] = useState(false);

  const fx = placement.figure.x;
  const fy = placement.figure.y;
  useLayoutEffect(() => {
    const figure = figureRef.current;
    if (!figure) return;
    const to = { x: fx, y: fy };
    const from = position.current;
    const sameStep = lastStep.current === stepKey;
    lastStep.current = stepKey;
    const land = () => {
      position.current = to;
      figure.style.transform = translate(to);
      setTravelling(false);
      setResting(true);
    };
    if (!from) {
      land();
      return;
    }
    const flight = planFlight(from, to, { reducedMotion: reduced, sameStep });
    if (flight.kind === "none" || flight.kind === "instant" || typeof figure.animate !== "function") {
      land();
      return;
    }
    setResting(false);
    const frames =
      flight.kind === "straight"
        ? [{ transform: translate(from) }, { transform: translate(to) }]
        : [
            { transform: `${translate(from)} rotate(0deg)`, offset: 0 },
            { transform: `${translate(flight.apex)} rotate(${flight.tilt}deg)`, offset: flight.times[1] },
            { transform: `${translate(to)} rotate(0deg)`, offset: 1 },
          ];
    setTravelling(flight.kind === "arc");
    const animation = figure.animate(frames, {
      duration: flight.durationMs,
      easing: flight.kind === "straight" ? STRAIGHT_EASING : "ease-in-out",
    });
    figure.style.transform = translate(to);
    let over = false;
    const finish = () => {
      if (over) return;
      over = true;
      clearTimeout(watchdog);
      animation.cancel();
      land();
    };
    // A flight that never ends (a paused page, an engine that drops the animation) is cut short.
    const watchdog = setTimeout(finish, TRAVEL_WATCHDOG_MS);
    animation.finished.then(finish, () => {});
    return () => {
      over = true;
      clearTimeout(watchdog);
      animation.cancel();
      // A flight cut off by a newer placement starts from where it was heading.
      position.current = to;
    };
  }, [fx, fy, stepKey, reduced]);

  // The tap and the vanish: each at most once per step, once the figure rests by a known target.
  const tapped = useRef<string | null>(null);
  const vanished = useRef<string | null>(null);
  const latest = useRef({ onTap, onVanish, side: placement.side, known });
  latest.current = { onTap, onVanish, side: placement.side, known };
  const atRest =
    resting &&
    !!position.current &&
    Math.hypot(position.current.x - fx, position.current.y - fy) <= REST_TOLERANCE &&
    !!known;
  useEffect(() => {
    if (!atRest || leaving) return;
    const wantsTap = !!latest.current.onTap && tapped.current !== stepKey;
    const wantsVanish = !!latest.current.onVanish && vanished.current !== stepKey;
    if (!wantsTap && !wantsVanish) return;
    let live = true;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const vanish = () => {
      const { onVanish: vanishHandler, known: rect } = latest.current;
      if (!live || !vanishHandler || !rect || vanished.current === stepKey) return;
      vanished.current = stepKey;
      const figure = figureRef.current;
      const dive = { x: rect.left + rect.width / 2 - FIGURE_SIZE / 2, y: rect.top + rect.height / 2 - FIGURE_SIZE / 2 };
      if (reduced || !figure || typeof figure.animate !== "function") {
        vanishHandler();
        return;
      }
      figure
        .animate(
          [
            { transform: translate(position.current ?? dive), opacity: 1 },
            { transform: `${translate(dive)} scale(0.2)`, opacity: 0 },
          ],
          { duration: VANISH_MS, easing: "cubic-bezier(0.5, 0, 0.75, 0)", fill: "forwards" },
        )
        .finished.then(
          () => live && vanishHandler(),
          () => {},
        );
    };
    const tap = () => {
      const { onTap: tapHandler, side, known: rect } = latest.current;
      if (!live || !tapHandler || !rect) return;
      tapped.current = stepKey;
      const ring = tapRef.current;
      const body = bodyRef.current;
      const ringOut = () => {
        if (!live) return;
        if (ring) {
          ring.style.left = `${rect.left + rect.width / 2 - TAP_RING_SIZE / 2}px`;
          ring.style.top = `${rect.top + rect.height / 2 - TAP_RING_SIZE / 2}px`;
          if (typeof ring.animate === "function") {
            ring.animate(
              reduced
                ? [{ opacity: 1 }, { opacity: 0 }]
                : [
                    { opacity: 1, transform: "scale(1)" },
                    { opacity: 0, transform: "scale(3.2)" },
                  ],
              { duration: TAP_RING_MS, easing: "cubic-bezier(0.22, 1, 0.36, 1)", fill: "forwards" },
            );
          }
        }
        tapHandler();
        if (latest.current.onVanish) vanish();
      };
      if (reduced || !body || typeof body.animate !== "function") {
        ringOut();
        return;
      }
      const d = pokeDirection(side);
      const poke = body.animate(
        [
          { transform: "translate(0, 0) scale(1)" },
          { transform: `translate(${d.x * POKE_PX}px, ${d.y * POKE_PX}px) scale(0.88)` },
        ],
        { duration: POKE_MS, easing: "ease-out" },
      );
      poke.finished.then(
        () => {
          ringOut();
          // The figure springs back.
          body.animate(
            [
              { transform: `translate(${d.x * POKE_PX}px, ${d.y * POKE_PX}px) scale(0.88)` },
              { transform: "translate(0, 0) scale(1)" },
            ],
            { duration: POKE_MS, easing: "cubic-bezier(0.34, 1.56, 0.64, 1)" },
          );
        },
        () => {},
      );
    };
    timers.push(setTimeout(() => (wantsTap ? tap() : vanish()), wantsTap ? TAP_DELAY_MS : 0));
    return () => {
      live = false;
      timers.forEach(clearTimeout);
    };
  }, [atRest, stepKey, reduced, leaving]);

  const leave = useCallback(
    (handler: () => void) => {
      if (reduced) {
        handler();
        return;
      }
      setLeaving(true);
      const figure = figureRef.current;
      if (figure && typeof figure.animate === "function") {
        figure.animate(
          [
            { transform: `${figure.style.transform} scale(1)`, opacity: 1 },
            { transform: `${figure.style.transform} scale(0.94)`, opacity: 0 },
          ],
          { duration: LEAVE_MS, fill: "forwards" },
        );
      }
      setTimeout(handler, LEAVE_MS);
    },
    [reduced],
  );

  const typed = useTyped(words ?? "", reduced);
  const showsHole = !!known && placement.side !== "over";
  const hole = showsHole
    ? outsetRect(known)
    : { left: view.width / 2, top: view.height / 2, width: 0, height: 0, radius: 0 };
  const glide = useSpringRect(hole, reduced);
  const holeStyle: CSSProperties = {
    left: glide.left,
    top: glide.top,
    width: glide.width,
    height: glide.height,
    borderRadius: glide.radius,
  };
  const cardShown = !!words && resting && !!placement.card;

  return (
    <div className="guide-root" {...{ [GUIDE_ROOT_ATTRIBUTE]: "" }} data-leaving={leaving ? "1" : "0"}>
      <div className="guide-scrim" data-component="GuideScrim" style={holeStyle} />
      {showsHole && <div className="guide-ring" data-component="GuideRing" style={holeStyle} />}
      <div className="guide-tap" data-component="GuideTap" ref={tapRef} />
      <div
        className="guide-figure"
        data-component="PellochGuide"
        data-side={placement.side}
        data-resting={resting ? "1" : "0"}
        ref={figureRef}
      >
        <div className="guide-figure-body" ref={bodyRef}>
          <PellochMotion mood={travelling ? "travel" : mood} size={FIGURE_SIZE} coach={coach} />
        </div>
      </div>
      {words && placement.card && (
        <div
          className="guide-card"
          data-component="GuideCard"
          data-tail={placement.side === "left" ? "right" : "left"}
          role="dialog"
          aria-modal="false"
          aria-label={`${name} is showing you around`}
          hidden={!cardShown}
          style={{ left: placement.card.x, top: placement.card.y }}
        >
          <CardBody props={props} typed={typed} ghost={false} leave={leave} />
        </div>
      )}
      {words && (
        <div className="guide-card guide-card-ghost" data-component="GuideCardGhost" ref={ghostRef} aria-hidden inert>
          <CardBody props={props} typed={words.length} ghost leave={() => {}} />
        </div>
      )}
    </div>
  );
}
