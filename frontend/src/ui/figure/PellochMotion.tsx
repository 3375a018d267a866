import { useId, type CSSProperties } from "react";
import { FigureHead, STRIPES } from "./anatomy";
import { CoachRing, CoachRingMask, FULL_RING, HEAD_RING, RING_TILT, type RingGeometry } from "./CoachRing";
import type { Mood } from "../../lib/figure/mood";

export type { Mood };

export interface PellochMotionProps {
  mood?: Mood;
  /** Height in px; the width follows the drawing box. */
  size?: number;
  coach?: boolean;
  /** Pops in (0.55 s) when it appears. */
  pop?: boolean;
  /** No mood animation. */
  still?: boolean;
  /** The head alone, without the body stripes. */
  head?: boolean;
  label?: string;
  className?: string;
  /** Ink lit up (the lit colour of the current theme). */
  lit?: boolean;
}

/** The head's place in the figure's drawing. */
const HEAD_AT = "translate(100 72)";
/** Where the aha mood's sparks fly. */
const SPARKS = [
  [-26, -26],
  [26, -28],
  [-30, 14],
  [30, 16],
];
const ORBITER_ANGLES = [30, 150, 270];
const ORBIT_MS = 14_000;

function viewBoxOf(head: boolean, coach: boolean, mood: Mood): string {
  if (head) return coach ? "-3 -31 206 206" : "36 8 128 128";
  return mood === "travel" ? "-20 20 220 180" : "0 20 200 180";
}

function orbitPath({ rx, ry }: RingGeometry): string {
  return `path("M${rx} 0 A${rx} ${ry} 0 1 1 ${-rx} 0 A${rx} ${ry} 0 1 1 ${rx} 0")`;
}

interface OrbitersProps {
  geometry: RingGeometry;
  half: "back" | "front";
  clipId: string;
  maskId?: string;
}

/** The small heads, shown only on one half of the ring (the back one behind the head). */
function Orbiters({ geometry, half, clipId, maskId }: OrbitersProps) {
  return (
    <g
      transform={`rotate(${RING_TILT})`}
      clipPath={`url(#${clipId}-${half})`}
      mask={maskId ? `url(#${maskId})` : undefined}
    >
      {ORBITER_ANGLES.map((degrees) => (
        <g
          key={degrees}
          className="pz-orbiter"
          style={
            {
              offsetPath: orbitPath(geometry),
              offsetRotate: "0deg",
              animationDelay: `${(-degrees / 360) * ORBIT_MS}ms`,
            } as CSSProperties
          }
        >
          <g transform={`rotate(${-RING_TILT}) scale(0.2)`}>
            <FigureHead kind="pz" />
          </g>
        </g>
      ))}
    </g>
  );
}

/**
 * The figure as a character with a mood: the head, and (unless `head`) the five body stripes,
 * moved by the mood's keyframes. With `coach` it wears the coach's ring; on the full figure three
 * small heads ride the ring while the figure is in a lively mood.
 */
export function PellochMotion({
  mood = "idle",
  size = 40,
  coach = false,
  pop = false,
  still = false,
  head = false,
  label,
  className,
  lit = false,
}: PellochMotionProps) {
  const id = useId().replace(/:/g, "");
  const ring = head ? HEAD_RING : FULL_RING;
  const orbiting = coach && !head && !still && mood !== "idle" && mood !== "sleepy";
  const classes = [
    "pz",
    `m-${mood}`,
    coach && "pz-coach",
    lit && (coach ? "pz-coach-lit" : "pz-lit"),
    still && "pz-still",
    pop && "pz-pop",
    className,
  ]
    .filter(Boolean)
    .join(" ");
  const width = head ? size : (size * 200) / 180;

  return (
    <svg
      className={classes}
      data-component="PellochMotion"
      data-mood={mood}
      viewBox={viewBoxOf(head, coach, mood)}
      height={size}
      width={width}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
    >
      {coach && (
        <defs>
          <CoachRingMask geometry={ring} id={`${id}-mask`} />
          <clipPath id={`${id}-clip-back`}>
            <rect x={-200} y={-200} width={400} height={200} />
          </clipPath>
          <clipPath id={`${id}-clip-front`}>
            <rect x={-200} y={0} width={400} height={200} />
          </clipPath>
        </defs>
      )}
      {!head && (
        <g className="pz-body">
          {STRIPES.map((stripe, i) => (
            <rect
              key={i}
              className="pz-ink pz-stripe"
              style={{ "--i": i, "--d": stripe.distance } as CSSProperties}
              x={100 - stripe.width / 2}
              y={122 + i * 13}
              width={stripe.width}
              height={8}
              rx={4}
            />
          ))}
        </g>
      )}
      <g className="pz-float">
        <g transform={HEAD_AT}>
          {coach && <CoachRing geometry={ring} half="back" maskId={`${id}-mask`} />}
          {orbiting && <Orbiters geometry={ring} half="back" clipId={`${id}-clip`} maskId={`${id}-mask`} />}
          <FigureHead kind="pz" />
          {mood === "aha" &&
            SPARKS.map(([x, y], i) => (
              <g key={i} transform="translate(24 -6)">
                <path
                  className="pz-ink pz-spark"
                  style={{ "--sx": `${x}px`, "--sy": `${y}px` } as CSSProperties}
                  d="M0 -4 L1 -1 L4 0 L1 1 L0 4 L-1 1 L-4 0 L-1 -1 Z"
                />
              </g>
            ))}
          {coach && <CoachRing geometry={ring} half="front" maskId={`${id}-mask`} marks={head} />}
          {orbiting && <Orbiters geometry={ring} half="front" clipId={`${id}-clip`} />}
        </g>
      </g>
    </svg>
  );
}
