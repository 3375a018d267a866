/**
 * The icon "coach" of the icon set: the figure's head inside the coach's ring, on the icon grid
 * of 256 units. The head is outlined (filled for the weight "fill") and scaled 0.7 about the
 * centre; the ring's back half hides behind the head and its front half is cut out of it.
 */
import { useId } from "react";
import { sparklePath } from "./anatomy";

export type IconWeight = "thin" | "light" | "regular" | "bold" | "fill" | "duotone";

const STROKES: Record<IconWeight, number> = { thin: 8, light: 12, regular: 16, bold: 24, fill: 16, duotone: 16 };
const HEAD_SCALE = 0.7;

export interface CoachIconProps {
  weight?: IconWeight;
  size?: number | string;
  color?: string;
  className?: string;
}

export function CoachIcon({ weight = "regular", size = "1em", color = "currentColor", className }: CoachIconProps) {
  const id = useId().replace(/:/g, "");
  const stroke = STROKES[weight];
  const filled = weight === "fill";
  const [rx, ry] = filled ? [58, 43] : [54, 40];
  // The head's own strokes are drawn inside the 0.7 scale, so they are widened to match.
  const headStroke = stroke / HEAD_SCALE;
  const ring = { rx: 122, ry: 30 };
  const back = `M${-ring.rx} 0 A${ring.rx} ${ring.ry} 0 0 1 ${ring.rx} 0`;
  const front = `M${-ring.rx} 0 A${ring.rx} ${ring.ry} 0 0 0 ${ring.rx} 0`;
  const dot = (degrees: number) => {
    const a = (degrees * Math.PI) / 180;
    return [ring.rx * Math.cos(a), ring.ry * Math.sin(a)] as const;
  };
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 256 256"
      fill="none"
      aria-hidden
      data-icon="coach"
    >
      <defs>
        <mask id={`${id}-behind`} maskUnits="userSpaceOnUse" x={0} y={0} width={256} height={256}>
          <rect width={256} height={256} fill="#fff" />
          <ellipse
            rx={rx + headStroke}
            ry={ry + headStroke}
            transform={`translate(128 128) scale(${HEAD_SCALE}) rotate(-8)`}
            fill="#000"
          />
        </mask>
        <mask id={`${id}-cut`} maskUnits="userSpaceOnUse" x={0} y={0} width={256} height={256}>
          <rect width={256} height={256} fill="#fff" />
          <g transform="translate(128 128) rotate(-14)">
            <path d={front} stroke="#000" strokeWidth={stroke * 3} />
          </g>
        </mask>
      </defs>
      <g mask={`url(#${id}-cut)`}>
        <g transform={`translate(128 128) scale(${HEAD_SCALE}) rotate(-8)`}>
          {filled ? (
            <ellipse rx={rx} ry={ry} fill={color} />
          ) : (
            <ellipse rx={rx} ry={ry} stroke={color} strokeWidth={headStroke} />
          )}
          {weight === "duotone" && <ellipse rx={rx} ry={ry} fill={color} opacity={0.2} />}
          <path
            d="M-28 -2 Q-14 -16 0 -2"
            stroke={filled ? "#fff" : color}
            strokeWidth={headStroke * 0.8}
            strokeLinecap="round"
            transform="rotate(8)"
          />
          <path d={sparklePath(14)} transform="translate(26 -6) rotate(8)" fill={filled ? "#fff" : color} />
        </g>
      </g>
      <g mask={`url(#${id}-behind)`}>
        <path
          d={back}
          transform="translate(128 128) rotate(-14)"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
        />
      </g>
      <g transform="translate(128 128) rotate(-14)" stroke={color} strokeWidth={stroke} strokeLinecap="round">
        <path d={front} />
        {[40, 145].map((degrees) => {
          const [x, y] = dot(degrees);
          return <circle key={degrees} cx={x} cy={y} r={stroke / 2} fill={color} stroke="none" />;
        })}
      </g>
    </svg>
  );
}
