/**
 * The figure's head, drawn around the origin in two colours: ink (the body) and ground (its
 * features). Every form of the figure draws this one head: the worker, the moods, the face.
 * The parts carry classes the scene tracks and mood keyframes move.
 */

/** The head: an ellipse of radii 58 by 40, turned −8°. */
export const HEAD = { rx: 58, ry: 40, tilt: -8 } as const;

/** Four-pointed sparkle centred on (0, 0), `r` from centre to a point. */
export function sparklePath(r: number): string {
  const w = r * 0.28;
  return `M0 ${-r} C${w} ${-w} ${w} ${-w} ${r} 0 C${w} ${w} ${w} ${w} 0 ${r} C${-w} ${w} ${-w} ${w} ${-r} 0 C${-w} ${-w} ${-w} ${-w} 0 ${-r}Z`;
}

interface HeadProps {
  /** Class prefix: "qz" for the worker, "pz" for the moods and the face. */
  kind: "qz" | "pz";
}

export function FigureHead({ kind }: HeadProps) {
  const c = (part: string) => `${kind}-${part}`;
  return (
    <g className={c("head")}>
      <ellipse className={`${c("ink")} ${c("skull")}`} rx={HEAD.rx} ry={HEAD.ry} transform={`rotate(${HEAD.tilt})`} />
      <g className={c("eyes")}>
        <rect className={`${c("gnd")} ${c("eye")}`} x={-27} y={-8.5} width={26} height={9} rx={4.5} />
        <path
          className={`${c("stroke-gnd")} ${c("happy")}`}
          d="M-27 -2 Q-14 -14 -1 -2"
          strokeWidth={5}
          strokeLinecap="round"
        />
      </g>
      <g className={c("sparkle")} transform="translate(24 -6)">
        <path className={c("gnd")} d={sparklePath(11)} />
      </g>
      <g className={`${c("stroke-gnd")} ${c("ticks")}`} strokeWidth={2.5} strokeLinecap="round">
        <path d="M24 -25v-4M24 13v4M5 -6h-4M43 -6h4" />
      </g>
      <g className={`${c("stroke-gnd")} ${c("blush")}`} strokeWidth={2.5} strokeLinecap="round">
        <path d="M-38 10l-4 6M-31 11l-4 6M-24 12l-4 6" />
      </g>
    </g>
  );
}

/** The five body stripes below the head of the full figure: widths, and distance from the middle. */
export const STRIPES = [
  { width: 36, distance: 2 },
  { width: 64, distance: 1 },
  { width: 84, distance: 0 },
  { width: 64, distance: 1 },
  { width: 36, distance: 2 },
] as const;
