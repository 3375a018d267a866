import type { ReactNode } from "react";
import type { Motif } from "./covers";

const stroke = { fill: "none", stroke: "currentColor", strokeWidth: 3 } as const;

const ART: Record<Motif, ReactNode> = {
  molecule: (
    <g {...stroke}>
      <circle cx="50" cy="50" r="10" />
      <circle cx="22" cy="28" r="7" />
      <circle cx="80" cy="30" r="7" />
      <circle cx="50" cy="86" r="7" />
      <path d="M42 44 27 33M58 44 74 34M50 60v19" />
    </g>
  ),
  bell: <path {...stroke} d="M5 85C30 85 35 15 50 15S70 85 95 85M5 85h90" />,
  circuit: <path {...stroke} d="M10 30h30v40h30V20h20M10 70h15M75 70h15v-20" />,
  staff: <path {...stroke} d="M5 30h90M5 42h90M5 54h90M5 66h90M5 78h90M60 78V30" />,
  globe: (
    <g {...stroke}>
      <circle cx="50" cy="50" r="38" />
      <ellipse cx="50" cy="50" rx="16" ry="38" />
      <path d="M12 50h76M18 30h64M18 70h64" />
    </g>
  ),
  truss: <path {...stroke} d="M5 75h90L75 35H25ZM25 35l15 40 10-40 10 40 15-40" />,
  rays: <path {...stroke} d="M50 90 10 10M50 90 30 5M50 90 50 5M50 90 70 5M50 90 90 10" />,
  target: (
    <g {...stroke}>
      <circle cx="50" cy="50" r="38" />
      <circle cx="50" cy="50" r="24" />
      <circle cx="50" cy="50" r="10" />
    </g>
  ),
  leaf: <path {...stroke} d="M20 85C20 40 50 15 85 15 85 55 60 85 20 85ZM20 85 70 30" />,
  flow: (
    <path
      {...stroke}
      d="M5 30c20-15 30 15 45 0s30 15 45 0M5 55c20-15 30 15 45 0s30 15 45 0M5 80c20-15 30 15 45 0s30 15 45 0"
    />
  ),
  halftone: (
    <g fill="currentColor">
      {Array.from({ length: 25 }, (_, i) => (
        <circle
          key={i}
          cx={10 + (i % 5) * 20}
          cy={10 + Math.floor(i / 5) * 20}
          r={1 + ((i % 5) + Math.floor(i / 5)) * 0.9}
        />
      ))}
    </g>
  ),
  mountains: <path {...stroke} d="M5 85 35 35l15 20 15-30 30 60Z" />,
};

/** A cover's drawn motif, in the cover's ink. */
export function MotifArt({ motif }: { motif: Motif }) {
  return (
    <svg viewBox="0 0 100 100" aria-hidden className="cn-motif">
      {ART[motif]}
    </svg>
  );
}
