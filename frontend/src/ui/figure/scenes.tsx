/**
 * The worker's scenes: the props drawn beside the head and the motion that plays them. A scene's
 * tracks name elements inside the live groups of the figure (the head and the props), each with
 * frames at offsets 0..1 of the scene's loop (or of the track's own duration).
 *
 * Coordinates are those of the worker's drawing box: the head sits on the origin, the props to
 * its right (x 62..130) and above it. Ink classes (`qz-i`, `qz-si`) draw in the body colour,
 * ground classes (`qz-g`, `qz-sg`) in the colour of the features.
 */
import type { ReactNode } from "react";
import { sparklePath } from "./anatomy";
import { SCENE_LOOP_MS, type SceneId } from "./scene-bag";

export interface Track {
  selector: string;
  frames: Array<[offset: number, value: string]>;
  property?: "transform" | "opacity" | "strokeDashoffset";
  easing?: string;
  duration?: number;
  delay?: number;
  stagger?: number;
}

export interface Scene {
  id: SceneId;
  loop: number;
  props: ReactNode;
  tracks: Track[];
}

const t = (selector: string, frames: Track["frames"], more: Omit<Track, "selector" | "frames"> = {}): Track => ({
  selector,
  frames,
  ...more,
});

const opacity = (selector: string, frames: Track["frames"], more: Omit<Track, "selector" | "frames"> = {}) =>
  t(selector, frames, { property: "opacity", ...more });

/**
 * What every scene does with the head: it tilts and bobs, the eyes turn toward the props, two
 * blinks, the ticks flicker round the sparkle, and a happy squint near the end of the loop.
 */
function head(look: [number, number] = [4, -1], squintAt = 0.82): Track[] {
  const [x, y] = look;
  return [
    t(".qz-head", [
      [0, "translate(0px, 0px) rotate(0deg)"],
      [0.25, "translate(0px, -3px) rotate(-4deg)"],
      [0.5, "translate(0px, 0px) rotate(0deg)"],
      [0.75, "translate(0px, -2px) rotate(3deg)"],
      [1, "translate(0px, 0px) rotate(0deg)"],
    ]),
    t(".qz-eyes", [
      [0, "translate(0px, 0px)"],
      [0.15, `translate(${x}px, ${y}px)`],
      [0.6, `translate(${x}px, ${y}px)`],
      [0.7, "translate(0px, 0px)"],
    ]),
    t(".qz-eye", [
      [0, "scale(1, 1)"],
      [0.3, "scale(1, 1)"],
      [0.33, "scale(1, 0.1)"],
      [0.36, "scale(1, 1)"],
      [0.62, "scale(1, 1)"],
      [0.65, "scale(1, 0.1)"],
      [0.68, "scale(1, 1)"],
      [squintAt, "scale(1, 1)"],
      [squintAt + 0.03, "scale(1, 0)"],
      [0.96, "scale(1, 0)"],
      [1, "scale(1, 1)"],
    ]),
    opacity(".qz-happy", [
      [0, "0"],
      [squintAt, "0"],
      [squintAt + 0.03, "1"],
      [0.96, "1"],
      [1, "0"],
    ]),
    opacity(".qz-ticks", [
      [0, "0"],
      [0.4, "0"],
      [0.45, "1"],
      [0.55, "0"],
      [1, "0"],
    ]),
  ];
}

const spin = (selector: string, turns = 1, more: Omit<Track, "selector" | "frames"> = {}) =>
  t(
    selector,
    [
      [0, "rotate(0deg)"],
      [1, `rotate(${360 * turns}deg)`],
    ],
    { easing: "linear", ...more },
  );

const rise = (selector: string, more: Omit<Track, "selector" | "frames"> = {}) =>
  t(
    selector,
    [
      [0, "translate(0px, 6px) scale(0.6)"],
      [0.3, "translate(0px, -4px) scale(1)"],
      [0.7, "translate(0px, -18px) scale(1)"],
      [1, "translate(0px, -26px) scale(0.8)"],
    ],
    more,
  );

const fadeLoop = (selector: string, more: Omit<Track, "selector" | "frames"> = {}) =>
  opacity(
    selector,
    [
      [0, "0"],
      [0.2, "1"],
      [0.7, "1"],
      [1, "0"],
    ],
    more,
  );

const draw = (selector: string, length: number, more: Omit<Track, "selector" | "frames"> = {}) =>
  t(
    selector,
    [
      [0, `${length}`],
      [0.6, "0"],
      [0.9, "0"],
      [1, `${length}`],
    ],
    { property: "strokeDashoffset", ...more },
  );

function Star({ x, y, r, className = "qz-i" }: { x: number; y: number; r: number; className?: string }) {
  return <path className={className} transform={`translate(${x} ${y})`} d={sparklePath(r)} />;
}

/** A gear centred on (cx, cy): `teeth` points at radius `outer`, notches at `inner`. */
function gearPath(cx: number, cy: number, teeth: number, outer: number, inner: number): string {
  const points: string[] = [];
  for (let i = 0; i < teeth * 2; i += 1) {
    const a = (Math.PI * i) / teeth;
    const r = i % 2 === 0 ? outer : inner;
    points.push(`${(cx + Math.cos(a) * r).toFixed(1)} ${(cy + Math.sin(a) * r).toFixed(1)}`);
  }
  return `M${points.join("L")}Z`;
}

const SCENES: Record<SceneId, { props: ReactNode; tracks: Track[] }> = {
  ponder: {
    props: (
      <g>
        <circle className="qz-i s-bubble" cx={62} cy={-44} r={4} />
        <circle className="qz-i s-bubble" cx={76} cy={-56} r={6} />
        <ellipse className="qz-i s-bubble" cx={100} cy={-64} rx={22} ry={11} />
      </g>
    ),
    tracks: [...head([3, -3]), fadeLoop(".s-bubble", { stagger: 400, duration: 2_400 })],
  },
  write: {
    props: (
      <g>
        <path
          className="qz-si s-line"
          d="M66 44 q8 -8 16 0 t16 0 t16 0"
          strokeWidth={3}
          strokeLinecap="round"
          strokeDasharray={60}
        />
        <g className="s-pencil">
          <path className="qz-i" d="M106 36 l18 -26 l6 4 l-18 26 z" />
          <path className="qz-g" d="M106 36 l-2 8 l8 -4 z" />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 3]),
      draw(".s-line", 60),
      t(".s-pencil", [
        [0, "translate(-40px, 0px)"],
        [0.6, "translate(0px, 0px)"],
        [0.9, "translate(0px, -6px)"],
        [1, "translate(-40px, 0px)"],
      ]),
    ],
  },
  hmm: {
    props: (
      <g className="s-hand">
        <path className="qz-i" d="M30 42 q10 -6 22 0 q6 8 0 16 q-12 4 -22 -2 z" />
        <path className="qz-sg" d="M36 48 h12" strokeWidth={2} strokeLinecap="round" />
      </g>
    ),
    tracks: [
      ...head([2, 2]),
      t(".s-hand", [
        [0, "translate(0px, 0px)"],
        [0.25, "translate(3px, -2px)"],
        [0.5, "translate(0px, 0px)"],
        [0.75, "translate(3px, -2px)"],
        [1, "translate(0px, 0px)"],
      ]),
    ],
  },
  bulb: {
    props: (
      <g>
        <g className="s-rays qz-si" strokeWidth={3} strokeLinecap="round">
          <path d="M96 -70v-6M74 -60l-4 -4M118 -60l4 -4M68 -40h-6M124 -40h6" />
        </g>
        <circle className="qz-i s-glass" cx={96} cy={-42} r={16} />
        <rect className="qz-i" x={90} y={-26} width={12} height={8} rx={2} />
      </g>
    ),
    tracks: [
      ...head([3, -4]),
      opacity(".s-rays", [
        [0, "0"],
        [0.4, "0"],
        [0.5, "1"],
        [0.9, "1"],
        [1, "0"],
      ]),
      t(".s-glass", [
        [0, "scale(0.9)"],
        [0.45, "scale(0.9)"],
        [0.5, "scale(1.1)"],
        [0.6, "scale(1)"],
        [1, "scale(1)"],
      ]),
    ],
  },
  orbit: {
    props: (
      <g>
        <circle className="qz-i s-orb" r={6} />
        <circle className="qz-i s-orb" r={5} />
        <circle className="qz-i s-orb" r={4} />
      </g>
    ),
    tracks: [
      ...head([0, -3]),
      t(
        ".s-orb",
        [
          [0, "rotate(0deg) translate(70px, 0px)"],
          [1, "rotate(360deg) translate(70px, 0px)"],
        ],
        { easing: "linear", stagger: -1_200 },
      ),
    ],
  },
  juggle: {
    props: (
      <g>
        <circle className="qz-i s-ball" cx={92} cy={20} r={7} />
        <circle className="qz-i s-ball" cx={92} cy={20} r={7} />
        <circle className="qz-i s-ball" cx={92} cy={20} r={7} />
      </g>
    ),
    tracks: [
      ...head([4, -4]),
      t(
        ".s-ball",
        [
          [0, "translate(-16px, 0px)"],
          [0.25, "translate(-8px, -56px)"],
          [0.5, "translate(16px, 0px)"],
          [0.75, "translate(8px, -40px)"],
          [1, "translate(-16px, 0px)"],
        ],
        { easing: "linear", stagger: -1_000 },
      ),
    ],
  },
  connect: {
    props: (
      <g>
        <path
          className="qz-si s-link"
          d="M72 -40 L100 -60 L122 -32 L92 -18 Z"
          strokeWidth={3}
          strokeDasharray={130}
          fill="none"
        />
        <circle className="qz-i s-node" cx={72} cy={-40} r={6} />
        <circle className="qz-i s-node" cx={100} cy={-60} r={6} />
        <circle className="qz-i s-node" cx={122} cy={-32} r={6} />
        <circle className="qz-i s-node" cx={92} cy={-18} r={6} />
        <Star x={98} y={-38} r={8} className="qz-i s-idea" />
      </g>
    ),
    tracks: [
      ...head([4, -3]),
      draw(".s-link", 130),
      t(
        ".s-node",
        [
          [0, "scale(0.6)"],
          [0.2, "scale(1.2)"],
          [0.3, "scale(1)"],
          [1, "scale(1)"],
        ],
        { stagger: 200 },
      ),
      opacity(".s-idea", [
        [0, "0"],
        [0.65, "0"],
        [0.7, "1"],
        [0.95, "1"],
        [1, "0"],
      ]),
    ],
  },
  weigh: {
    props: (
      <g>
        <path className="qz-i" d="M94 60 h12 l-4 -50 h-4 z" />
        <g className="s-beam">
          <rect className="qz-i" x={70} y={6} width={60} height={5} rx={2} />
          <path className="qz-si" d="M74 8 v14 M126 8 v14" strokeWidth={2} />
          <path className="qz-i" d="M66 22 h16 q-8 10 -16 0z M118 22 h16 q-8 10 -16 0z" />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 2]),
      t(".s-beam", [
        [0, "rotate(-10deg)"],
        [0.5, "rotate(10deg)"],
        [1, "rotate(-10deg)"],
      ]),
    ],
  },
  read: {
    props: (
      <g>
        <path className="qz-i" d="M66 40 l30 -8 l30 8 v-36 l-30 -8 l-30 8 z" />
        <path className="qz-g s-leaf" style={{ transformOrigin: "0% 50%" }} d="M96 32 v-36 l26 7 v36 z" />
      </g>
    ),
    tracks: [
      ...head([4, 4]),
      t(
        ".s-leaf",
        [
          [0, "scale(1, 1)"],
          [0.4, "scale(1, 1)"],
          [0.55, "scale(-1, 1)"],
          [1, "scale(-1, 1)"],
        ],
        { easing: "ease-in-out" },
      ),
    ],
  },
  puzzle: {
    props: (
      <g>
        <path className="qz-i s-left" d="M70 -10 h18 q0 -8 6 -8 q6 0 6 8 h0 v18 h-30 z" />
        <path className="qz-i s-right" d="M102 -10 h24 v18 h-24 q6 -4 6 -9 q0 -5 -6 -9 z" />
      </g>
    ),
    tracks: [
      ...head([4, 0]),
      t(".s-left", [
        [0, "translate(-8px, 0px)"],
        [0.5, "translate(0px, 0px)"],
        [0.9, "translate(0px, 0px)"],
        [1, "translate(-8px, 0px)"],
      ]),
      t(".s-right", [
        [0, "translate(10px, -6px) rotate(12deg)"],
        [0.5, "translate(0px, 0px) rotate(0deg)"],
        [0.9, "translate(0px, 0px) rotate(0deg)"],
        [1, "translate(10px, -6px) rotate(12deg)"],
      ]),
    ],
  },
  magnify: {
    props: (
      <g className="s-lens">
        <circle className="qz-si" cx={90} cy={-14} r={16} strokeWidth={6} fill="none" />
        <path className="qz-si" d="M102 -2 l18 18" strokeWidth={8} strokeLinecap="round" />
      </g>
    ),
    tracks: [
      ...head([5, 0]),
      t(".s-lens", [
        [0, "translate(0px, 0px)"],
        [0.33, "translate(14px, -10px)"],
        [0.66, "translate(-4px, 12px)"],
        [1, "translate(0px, 0px)"],
      ]),
    ],
  },
  binoculars: {
    props: (
      <g className="s-binoculars">
        <circle className="qz-i" cx={80} cy={-10} r={12} />
        <circle className="qz-i" cx={110} cy={-10} r={12} />
        <rect className="qz-i" x={86} y={-20} width={18} height={10} />
        <circle className="qz-g" cx={80} cy={-10} r={5} />
        <circle className="qz-g" cx={110} cy={-10} r={5} />
      </g>
    ),
    tracks: [
      ...head([5, -2]),
      t(".s-binoculars", [
        [0, "translate(0px, 0px) rotate(-6deg)"],
        [0.5, "translate(6px, -4px) rotate(6deg)"],
        [1, "translate(0px, 0px) rotate(-6deg)"],
      ]),
    ],
  },
  radar: {
    props: (
      <g>
        <circle className="qz-si" cx={96} cy={-20} r={28} strokeWidth={3} fill="none" />
        <circle className="qz-si" cx={96} cy={-20} r={14} strokeWidth={2} fill="none" />
        <g className="s-sweep">
          <circle cx={96} cy={-20} r={28} fill="none" />
          <path className="qz-i" d="M96 -20 L96 -48 A28 28 0 0 1 120 -34 Z" />
        </g>
        <circle className="qz-i s-blip" cx={110} cy={-8} r={3} />
        <circle className="qz-i s-blip" cx={84} cy={-32} r={3} />
      </g>
    ),
    tracks: [...head([4, -2]), spin(".s-sweep"), fadeLoop(".s-blip", { stagger: 900, duration: 1_500 })],
  },
  cards: {
    props: (
      <g>
        <rect className="qz-i s-card" x={80} y={-30} width={26} height={36} rx={4} />
        <rect className="qz-i s-card" x={80} y={-30} width={26} height={36} rx={4} />
        <rect className="qz-i s-card" x={80} y={-30} width={26} height={36} rx={4} />
        <Star x={93} y={-12} r={7} className="qz-g s-found" />
      </g>
    ),
    tracks: [
      ...head([4, -1]),
      t(
        ".s-card",
        [
          [0, "translate(0px, 0px) rotate(0deg)"],
          [0.3, "translate(30px, -10px) rotate(24deg)"],
          [0.31, "translate(0px, 0px) rotate(0deg)"],
          [1, "translate(0px, 0px) rotate(0deg)"],
        ],
        { stagger: 500 },
      ),
      opacity(".s-found", [
        [0, "0"],
        [0.7, "0"],
        [0.75, "1"],
        [1, "1"],
      ]),
    ],
  },
  fish: {
    props: (
      <g>
        <path className="qz-si" d="M60 -10 L118 -56" strokeWidth={4} strokeLinecap="round" />
        <path className="qz-si s-linefall" d="M118 -56 V 30" strokeWidth={1.5} />
        <g className="s-bobber">
          <circle className="qz-i" cx={118} cy={30} r={6} />
          <path className="qz-i s-catch" d="M110 44 q8 -8 16 0 q-8 8 -16 0 l-6 -5 v10 z" />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 3]),
      t(".s-bobber", [
        [0, "translate(0px, 0px)"],
        [0.2, "translate(0px, 3px)"],
        [0.4, "translate(0px, 0px)"],
        [0.6, "translate(0px, 6px)"],
        [0.75, "translate(0px, -30px)"],
        [1, "translate(0px, 0px)"],
      ]),
      opacity(".s-catch", [
        [0, "0"],
        [0.7, "0"],
        [0.75, "1"],
        [0.95, "1"],
        [1, "0"],
      ]),
    ],
  },
  telescope: {
    props: (
      <g>
        <path className="qz-i" d="M66 6 L112 -28 L118 -20 L72 14 Z" />
        <path className="qz-si" d="M88 0 L80 40 M88 0 L100 40" strokeWidth={3} />
        <Star x={118} y={-60} r={6} className="qz-i s-twinkle" />
        <Star x={96} y={-68} r={4} className="qz-i s-twinkle" />
        <Star x={128} y={-40} r={4} className="qz-i s-twinkle" />
      </g>
    ),
    tracks: [...head([5, -4]), fadeLoop(".s-twinkle", { stagger: 600, duration: 1_800 })],
  },
  gears: {
    props: (
      <g>
        <g className="s-gear-big">
          <path className="qz-i" d={gearPath(88, -10, 10, 22, 16)} />
          <circle className="qz-g" cx={88} cy={-10} r={7} />
        </g>
        <g className="s-gear-small">
          <path className="qz-i" d={gearPath(118, 16, 7, 13, 9)} />
          <circle className="qz-g" cx={118} cy={16} r={4} />
        </g>
        <Star x={112} y={-40} r={5} className="qz-i s-spark" />
      </g>
    ),
    tracks: [
      ...head([4, 0]),
      spin(".s-gear-big"),
      spin(".s-gear-small", -1.5),
      fadeLoop(".s-spark", { duration: 1_200 }),
    ],
  },
  hammer: {
    props: (
      <g>
        <path className="qz-i" d="M76 44 h44 l-6 10 h-32 z" />
        <rect className="qz-i s-nail" x={96} y={26} width={4} height={18} />
        <g className="s-hammer" style={{ transformOrigin: "50% 100%" }}>
          <rect className="qz-i" x={102} y={-24} width={6} height={40} rx={2} />
          <rect className="qz-i" x={92} y={-30} width={26} height={12} rx={3} />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 3]),
      t(
        ".s-hammer",
        [
          [0, "rotate(-30deg)"],
          [0.25, "rotate(10deg)"],
          [0.33, "rotate(-30deg)"],
          [0.58, "rotate(10deg)"],
          [0.66, "rotate(-30deg)"],
          [0.91, "rotate(10deg)"],
          [1, "rotate(-30deg)"],
        ],
        { easing: "ease-in" },
      ),
      t(".s-nail", [
        [0, "translate(0px, -10px)"],
        [0.25, "translate(0px, -6px)"],
        [0.58, "translate(0px, -3px)"],
        [0.91, "translate(0px, 0px)"],
        [1, "translate(0px, -10px)"],
      ]),
    ],
  },
  wrench: {
    props: (
      <g>
        <path className="qz-i" d="M90 8 l8 -8 l8 8 l-8 8 z" />
        <g className="s-wrench" style={{ transformOrigin: "0% 100%" }}>
          <path className="qz-i" d="M98 8 L130 -24 L124 -30 L94 0 Z" />
          <circle className="qz-i" cx={128} cy={-28} r={8} />
        </g>
        <path className="qz-i s-sweat" d="M-44 -40 q4 6 0 9 q-4 -3 0 -9z" />
      </g>
    ),
    tracks: [
      ...head([4, 2]),
      t(".s-wrench", [
        [0, "rotate(0deg)"],
        [0.5, "rotate(40deg)"],
        [0.55, "rotate(40deg)"],
        [1, "rotate(0deg)"],
      ]),
      t(".s-sweat", [
        [0, "translate(0px, 0px)"],
        [1, "translate(0px, 20px)"],
      ]),
      fadeLoop(".s-sweat"),
    ],
  },
  blocks: {
    props: (
      <g>
        <rect className="qz-i s-block" x={88} y={38} width={20} height={16} rx={2} />
        <rect className="qz-i s-block" x={88} y={20} width={20} height={16} rx={2} />
        <rect className="qz-i s-block" x={88} y={2} width={20} height={16} rx={2} />
        <Star x={98} y={-12} r={7} className="qz-i s-top" />
      </g>
    ),
    tracks: [
      ...head([4, 2]),
      opacity(
        ".s-block",
        [
          [0, "0"],
          [0.2, "1"],
          [0.9, "1"],
          [1, "0"],
        ],
        { stagger: 500 },
      ),
      t(".s-top", [
        [0, "rotate(0deg) scale(0)"],
        [0.6, "rotate(0deg) scale(0)"],
        [0.7, "rotate(-8deg) scale(1.2)"],
        [0.8, "rotate(8deg) scale(1)"],
        [0.9, "rotate(0deg) scale(1)"],
        [1, "rotate(0deg) scale(0)"],
      ]),
    ],
  },
  type: {
    props: (
      <g>
        <rect className="qz-i" x={66} y={34} width={60} height={16} rx={3} />
        <path className="qz-sg" d="M72 42 h48" strokeWidth={2} strokeDasharray="4 3" />
        <rect className="qz-i s-glyph" x={78} y={10} width={6} height={8} rx={1} />
        <rect className="qz-i s-glyph" x={96} y={10} width={6} height={8} rx={1} />
        <rect className="qz-i s-glyph" x={114} y={10} width={6} height={8} rx={1} />
      </g>
    ),
    tracks: [
      ...head([4, 4]),
      rise(".s-glyph", { stagger: 400, duration: 1_200 }),
      fadeLoop(".s-glyph", { stagger: 400, duration: 1_200 }),
    ],
  },
  crank: {
    props: (
      <g>
        <rect className="qz-i" x={74} y={10} width={44} height={36} rx={4} />
        <circle className="qz-g s-light" cx={84} cy={22} r={3} />
        <circle className="qz-g s-light" cx={96} cy={22} r={3} />
        <circle className="qz-g s-light" cx={108} cy={22} r={3} />
        <g className="s-crank" style={{ transformOrigin: "0% 100%" }}>
          <path className="qz-si" d="M118 28 h12 v-14" strokeWidth={4} strokeLinecap="round" fill="none" />
        </g>
        <Star x={96} y={-6} r={6} className="qz-i s-ding" />
      </g>
    ),
    tracks: [
      ...head([4, 2]),
      spin(".s-crank"),
      fadeLoop(".s-light", { stagger: 300, duration: 900 }),
      opacity(".s-ding", [
        [0, "0"],
        [0.8, "0"],
        [0.85, "1"],
        [1, "0"],
      ]),
    ],
  },
  checklist: {
    props: (
      <g>
        <rect className="qz-i" x={74} y={-34} width={50} height={66} rx={5} />
        <path className="qz-sg" d="M92 -18 h24 M92 0 h24 M92 18 h24" strokeWidth={3} strokeLinecap="round" />
        <path
          className="qz-sg s-tick"
          d="M80 -18 l3 3 l5 -6 M80 0 l3 3 l5 -6 M80 18 l3 3 l5 -6"
          strokeWidth={2.5}
          strokeLinecap="round"
          strokeDasharray={13}
          fill="none"
        />
      </g>
    ),
    tracks: [...head([4, 1]), draw(".s-tick", 13 * 3)],
  },
  compass: {
    props: (
      <g>
        <circle className="qz-i" cx={96} cy={-6} r={26} />
        <circle className="qz-g" cx={96} cy={-6} r={20} />
        <path className="qz-i s-needle" d="M96 -24 l5 18 l-5 18 l-5 -18 z" />
      </g>
    ),
    tracks: [
      ...head([4, 0]),
      t(".s-needle", [
        [0, "rotate(-60deg)"],
        [0.3, "rotate(40deg)"],
        [0.5, "rotate(-16deg)"],
        [0.65, "rotate(6deg)"],
        [0.8, "rotate(0deg)"],
        [1, "rotate(0deg)"],
      ]),
    ],
  },
  map: {
    props: (
      <g>
        <g className="s-map" style={{ transformOrigin: "0% 50%" }}>
          <path className="qz-i" d="M66 -26 l20 -6 l20 6 l20 -6 v50 l-20 6 l-20 -6 l-20 6 z" />
        </g>
        <path
          className="qz-sg s-route"
          d="M72 14 q14 -24 28 -8 t20 -22"
          strokeWidth={2.5}
          strokeDasharray="60"
          fill="none"
        />
        <path className="qz-sg s-x" d="M116 -20 l6 6 M122 -20 l-6 6" strokeWidth={2.5} strokeLinecap="round" />
      </g>
    ),
    tracks: [
      ...head([4, 1]),
      t(".s-map", [
        [0, "scale(0.2, 1)"],
        [0.2, "scale(1, 1)"],
        [0.9, "scale(1, 1)"],
        [1, "scale(0.2, 1)"],
      ]),
      draw(".s-route", 60, { delay: 300 }),
      opacity(".s-x", [
        [0, "0"],
        [0.6, "0"],
        [0.65, "1"],
        [0.9, "1"],
        [1, "0"],
      ]),
    ],
  },
  route: {
    props: (
      <g>
        <ellipse className="qz-i s-step" cx={68} cy={50} rx={4} ry={6} />
        <ellipse className="qz-i s-step" cx={82} cy={40} rx={4} ry={6} />
        <ellipse className="qz-i s-step" cx={96} cy={50} rx={4} ry={6} />
        <ellipse className="qz-i s-step" cx={110} cy={40} rx={4} ry={6} />
        <path className="qz-si" d="M122 50 v-40" strokeWidth={3} />
        <path className="qz-i s-flag" style={{ transformOrigin: "0% 50%" }} d="M122 10 h16 l-5 7 l5 7 h-16 z" />
      </g>
    ),
    tracks: [
      ...head([4, 3]),
      fadeLoop(".s-step", { stagger: 350 }),
      t(".s-flag", [
        [0, "skewY(0deg)"],
        [0.5, "skewY(-8deg)"],
        [1, "skewY(0deg)"],
      ]),
    ],
  },
  stairs: {
    props: (
      <g>
        <path className="qz-i" d="M66 56 h16 v-14 h16 v-14 h16 v-14 h16 v42 z" />
        <g className="s-hopper">
          <circle className="qz-i" cx={74} cy={46} r={6} />
        </g>
        <Star x={122} y={-8} r={6} className="qz-i s-summit" />
      </g>
    ),
    tracks: [
      ...head([4, 2]),
      t(".s-hopper", [
        [0, "translate(0px, 0px)"],
        [0.2, "translate(8px, -20px)"],
        [0.25, "translate(16px, -14px)"],
        [0.45, "translate(24px, -34px)"],
        [0.5, "translate(32px, -28px)"],
        [0.7, "translate(40px, -48px)"],
        [0.75, "translate(48px, -42px)"],
        [1, "translate(48px, -42px)"],
      ]),
      opacity(".s-summit", [
        [0, "0"],
        [0.75, "0"],
        [0.8, "1"],
        [1, "1"],
      ]),
    ],
  },
  conjure: {
    props: (
      <g>
        <path
          className="qz-i s-hand"
          style={{ transformOrigin: "0% 100%" }}
          d="M70 40 q10 -14 24 -6 l-4 14 q-12 4 -20 -8z"
        />
        <Star x={100} y={-10} r={6} className="qz-i s-magic" />
        <Star x={118} y={-30} r={5} className="qz-i s-magic" />
        <Star x={92} y={-40} r={4} className="qz-i s-magic" />
      </g>
    ),
    tracks: [
      ...head([4, -2]),
      t(".s-hand", [
        [0, "rotate(-10deg)"],
        [0.5, "rotate(10deg)"],
        [1, "rotate(-10deg)"],
      ]),
      fadeLoop(".s-magic", { stagger: 400, duration: 1_600 }),
    ],
  },
  paint: {
    props: (
      <g>
        <path
          className="qz-si s-heart"
          d="M96 24 C 70 4, 80 -26, 96 -10 C 112 -26, 122 4, 96 24 Z"
          strokeWidth={4}
          strokeDasharray={130}
          fill="none"
        />
        <g className="s-brush">
          <path className="qz-i" d="M110 -36 l14 -20 l5 3 l-14 20 z" />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 0]),
      draw(".s-heart", 130),
      t(".s-brush", [
        [0, "translate(-14px, 20px)"],
        [0.3, "translate(0px, 0px)"],
        [0.6, "translate(-26px, 30px)"],
        [1, "translate(-14px, 20px)"],
      ]),
    ],
  },
  wand: {
    props: (
      <g>
        <rect className="qz-i" x={82} y={22} width={34} height={28} rx={3} />
        <path className="qz-i s-lid" d="M78 14 h42 v9 h-42 z" />
        <path className="qz-sg" d="M99 22 v28" strokeWidth={3} />
        <g className="s-wand" style={{ transformOrigin: "0% 100%" }}>
          <path className="qz-si" d="M64 -6 L96 -34" strokeWidth={4} strokeLinecap="round" />
          <Star x={98} y={-36} r={6} />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, 0]),
      t(".s-wand", [
        [0, "rotate(-20deg)"],
        [0.4, "rotate(14deg)"],
        [1, "rotate(-20deg)"],
      ]),
      t(".s-lid", [
        [0, "translate(0px, 0px) rotate(0deg)"],
        [0.45, "translate(0px, 0px) rotate(0deg)"],
        [0.6, "translate(6px, -18px) rotate(14deg)"],
        [0.9, "translate(6px, -18px) rotate(14deg)"],
        [1, "translate(0px, 0px) rotate(0deg)"],
      ]),
    ],
  },
  mold: {
    props: (
      <g>
        <rect className="qz-i s-press-top" x={78} y={-30} width={38} height={10} rx={2} />
        <rect className="qz-i s-press-bottom" x={78} y={34} width={38} height={10} rx={2} />
        <circle className="qz-i s-blob" cx={97} cy={8} r={12} />
        <Star x={97} y={8} r={14} className="qz-i s-shaped" />
      </g>
    ),
    tracks: [
      ...head([4, 1]),
      t(".s-press-top", [
        [0, "translate(0px, 0px)"],
        [0.4, "translate(0px, 18px)"],
        [0.6, "translate(0px, 0px)"],
        [1, "translate(0px, 0px)"],
      ]),
      t(".s-press-bottom", [
        [0, "translate(0px, 0px)"],
        [0.4, "translate(0px, -16px)"],
        [0.6, "translate(0px, 0px)"],
        [1, "translate(0px, 0px)"],
      ]),
      opacity(".s-blob", [
        [0, "1"],
        [0.4, "1"],
        [0.45, "0"],
        [0.95, "0"],
        [1, "1"],
      ]),
      opacity(".s-shaped", [
        [0, "0"],
        [0.4, "0"],
        [0.45, "1"],
        [0.95, "1"],
        [1, "0"],
      ]),
    ],
  },
  plane: {
    props: (
      <g>
        <g className="s-plane">
          <path className="qz-i" d="M70 10 L110 -6 L88 18 Z" />
          <path className="qz-g" d="M88 18 L92 6 L110 -6 Z" />
        </g>
        <circle className="qz-i s-puff" cx={66} cy={16} r={4} />
        <circle className="qz-i s-puff" cx={60} cy={20} r={3} />
      </g>
    ),
    tracks: [
      ...head([5, -1]),
      t(".s-plane", [
        [0, "translate(-10px, 10px) rotate(0deg)"],
        [0.6, "translate(24px, -30px) rotate(-10deg)"],
        [0.61, "translate(-10px, 10px) rotate(0deg)"],
        [1, "translate(-10px, 10px) rotate(0deg)"],
      ]),
      fadeLoop(".s-puff", { stagger: 300, duration: 1_200 }),
    ],
  },
  notes: {
    props: (
      <g>
        <path
          className="qz-si s-baton"
          style={{ transformOrigin: "0% 100%" }}
          d="M66 30 L100 -4"
          strokeWidth={3}
          strokeLinecap="round"
        />
        <g className="s-note">
          <circle className="qz-i" cx={108} cy={10} r={5} />
          <path className="qz-si" d="M113 10 v-18" strokeWidth={2.5} />
        </g>
        <g className="s-note">
          <circle className="qz-i" cx={122} cy={0} r={5} />
          <path className="qz-si" d="M127 0 v-18" strokeWidth={2.5} />
        </g>
      </g>
    ),
    tracks: [
      ...head([4, -1]),
      t(".s-baton", [
        [0, "rotate(-12deg)"],
        [0.25, "rotate(10deg)"],
        [0.5, "rotate(-12deg)"],
        [0.75, "rotate(10deg)"],
        [1, "rotate(-12deg)"],
      ]),
      rise(".s-note", { stagger: 700, duration: 1_400 }),
      fadeLoop(".s-note", { stagger: 700, duration: 1_400 }),
    ],
  },
};

/** The scene with its loop duration; every scene of every work state is here. */
export function sceneOf(id: SceneId): Scene {
  const scene = SCENES[id];
  return { id, loop: SCENE_LOOP_MS[id], props: scene.props, tracks: scene.tracks };
}
