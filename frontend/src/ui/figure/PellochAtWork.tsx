import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { motionDuration, prefersReducedMotion, supportsWebAnimations } from "../../lib/shared/motion";
import { FigureHead } from "./anatomy";
import { sceneBags, sceneDwellMs, type SceneId, type WorkState } from "./scene-bag";
import { sceneOf } from "./scenes";
import { playTracks } from "./tracks";

export interface PellochAtWorkProps {
  state?: WorkState;
  /** Shows this scene and stays on it. */
  scene?: SceneId;
  /** The scene to start with; afterwards the worker moves on as usual. */
  firstScene?: SceneId;
  /** Height in px; the width follows the drawing box. */
  size?: number;
  ink?: string;
  ground?: string;
  /** When given the figure is an image with this name; otherwise assistive technology skips it. */
  label?: string;
  className?: string;
}

/** How long the old scene's props stay while they fade out. */
const LEAVE_MS = 300;

/**
 * The small worker that acts out what the assistant is doing, one scene at a time: it moves on
 * after max(6,000 ms, twice the scene's loop), chooses again at once when its work state changes,
 * and never repeats the scene it shows.
 */
export function PellochAtWork({
  state = "listening",
  scene: forced,
  firstScene,
  size = 36,
  ink,
  ground,
  label,
  className,
}: PellochAtWorkProps) {
  const [shown, setShown] = useState<SceneId>(() => forced ?? firstScene ?? sceneBags.next(state, null));
  const [leaving, setLeaving] = useState<SceneId | null>(null);
  const [landings, setLandings] = useState(0);
  const svg = useRef<SVGSVGElement>(null);
  const shownRef = useRef(shown);
  const stateRef = useRef(state);

  const moveTo = (next: SceneId) => {
    const previous = shownRef.current;
    if (next === previous) return;
    shownRef.current = next;
    setShown(next);
    setLeaving(motionDuration(LEAVE_MS) > 0 ? previous : null);
    setLandings((n) => n + 1);
  };

  // A change of work state chooses again at once; a forced scene simply shows.
  useEffect(() => {
    if (forced) {
      moveTo(forced);
      return;
    }
    if (stateRef.current === state) return;
    stateRef.current = state;
    moveTo(sceneBags.next(state, shownRef.current));
  }, [state, forced]);

  // Otherwise the worker moves on when the scene has played long enough.
  useEffect(() => {
    if (forced) return;
    const timer = setTimeout(() => moveTo(sceneBags.next(stateRef.current, shownRef.current)), sceneDwellMs(shown));
    return () => clearTimeout(timer);
  }, [shown, forced]);

  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => setLeaving(null), motionDuration(LEAVE_MS));
    return () => clearTimeout(timer);
  }, [leaving]);

  useLayoutEffect(() => {
    const root = svg.current;
    if (!root || !supportsWebAnimations() || prefersReducedMotion()) return;
    const scene = sceneOf(shown);
    const animations = playTracks(root, scene.tracks, scene.loop);
    return () => animations.forEach((animation) => animation.cancel());
  }, [shown]);

  const style = {
    ...(ink ? { "--qz-ink": ink } : {}),
    ...(ground ? { "--qz-gnd": ground } : {}),
  } as CSSProperties;

  return (
    <svg
      ref={svg}
      className={className ? `qz ${className}` : "qz"}
      data-component="PellochAtWork"
      data-scene={shown}
      viewBox="-78 -76 210 152"
      height={size}
      width={(size * 210) / 152}
      style={style}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      {leaving && (
        <g key={`leave-${leaving}`} className="qz-props qz-leave">
          {sceneOf(leaving).props}
        </g>
      )}
      <g key={`props-${shown}`} className={landings > 0 ? "qz-props qz-enter" : "qz-props"} data-qz-live="">
        {sceneOf(shown).props}
      </g>
      <g key={`land-${landings}`} className={landings > 0 ? "qz-land" : undefined}>
        <g data-qz-live="">
          <FigureHead kind="qz" />
        </g>
      </g>
    </svg>
  );
}
