/**
 * The coach persona's ring: an ellipse tilted −14° around the head. Its back half passes behind
 * the head (masked out where the head, grown by the outline cut, covers it); its front half is
 * drawn over a wider stroke in the ground colour, so it reads as passing in front.
 */
import { HEAD } from "./anatomy";

export interface RingGeometry {
  rx: number;
  ry: number;
  stroke: number;
  cut: number;
}

export const FULL_RING: RingGeometry = { rx: 96, ry: 22, stroke: 5, cut: 3 };
export const HEAD_RING: RingGeometry = { rx: 84, ry: 19, stroke: 9, cut: 5 };
export const RING_TILT = -14;

/** Half of the ellipse: "back" over the top, "front" under the bottom. */
export function ringHalf({ rx, ry }: RingGeometry, half: "back" | "front"): string {
  const sweep = half === "back" ? 1 : 0;
  return `M${-rx} 0 A${rx} ${ry} 0 0 ${sweep} ${rx} 0`;
}

/** A point of the ring at `degrees` (0 is the right end), before the tilt. */
export function ringPoint({ rx, ry }: RingGeometry, degrees: number): [number, number] {
  const a = (degrees * Math.PI) / 180;
  return [rx * Math.cos(a), ry * Math.sin(a)];
}

interface Props {
  geometry: RingGeometry;
  half: "back" | "front";
  /** Mask id that hides the back half where the head covers it. */
  maskId: string;
  /** Small ovals on the front half (the head-alone form). */
  marks?: boolean;
}

export function CoachRingMask({ geometry, id }: { geometry: RingGeometry; id: string }) {
  return (
    <mask id={id} maskUnits="userSpaceOnUse" x={-200} y={-200} width={400} height={400}>
      <rect x={-200} y={-200} width={400} height={400} fill="#fff" />
      {/* Drawn in the ring's own (tilted) coordinates, so the head's tilt is taken relative to it. */}
      <ellipse
        rx={HEAD.rx + geometry.cut}
        ry={HEAD.ry + geometry.cut}
        transform={`rotate(${HEAD.tilt - RING_TILT})`}
        fill="#000"
      />
    </mask>
  );
}

export function CoachRing({ geometry, half, maskId, marks = false }: Props) {
  const d = ringHalf(geometry, half);
  return (
    <g className="pz-ring" transform={`rotate(${RING_TILT})`}>
      {half === "back" ? (
        <path className="pz-stroke-ink" d={d} strokeWidth={geometry.stroke} mask={`url(#${maskId})`} />
      ) : (
        <>
          <path className="pz-stroke-gnd" d={d} strokeWidth={geometry.stroke + 2 * geometry.cut} />
          <path className="pz-stroke-ink" d={d} strokeWidth={geometry.stroke} />
          {marks &&
            [40, 145].map((degrees) => {
              const [x, y] = ringPoint(geometry, degrees);
              return <ellipse key={degrees} className="pz-gnd" cx={x} cy={y} rx={3} ry={2} />;
            })}
        </>
      )}
    </g>
  );
}
