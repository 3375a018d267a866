// The testbed's drawings on a 2D canvas. Particle Flow follows the stored field appearance; the
// three other variants draw only the attractors' pull.
import { layerWeight, type Attractor, type FieldAppearance } from "./field-model";

export type Variant = "particles" | "gradient" | "mesh" | "tendrils";

export interface FieldSettings {
  spacing: number;
  cell: number;
  particles: number;
  fps: number;
}

export const settingsFor = (width: number, touch: boolean): FieldSettings =>
  width < 768 || touch
    ? { spacing: 44, cell: 16, particles: 56, fps: 20 }
    : { spacing: 34, cell: 12, particles: 110, fps: 30 };

interface Particle {
  col: number;
  row: number;
  every: number;
  wait: number;
  big: boolean;
  alpha: number;
}

export interface FieldState {
  time: number;
  elapsed: number;
  particles: Particle[];
  mouse: { x: number; y: number } | null;
  lines: Array<{ x: number; y: number; life: number }>;
}

const MOUSE_RADIUS = 180;
const ATTRACTOR_RADIUS = 200;

export function newFieldState(settings: FieldSettings, width: number, height: number): FieldState {
  const cols = Math.ceil(width / settings.cell);
  const rows = Math.ceil(height / settings.cell);
  return {
    time: 0,
    elapsed: 0,
    mouse: null,
    lines: [],
    particles: Array.from({ length: settings.particles }, () => ({
      col: Math.floor(Math.random() * cols),
      row: Math.floor(Math.random() * rows),
      every: 20 + Math.floor(Math.random() * 25),
      wait: Math.floor(Math.random() * 20),
      big: Math.random() < 0.3,
      alpha: 0.15 + Math.random() * 0.25,
    })),
  };
}

/** The pull at a point: the mouse within 180 px and each attractor within 200 px. */
function influence(x: number, y: number, state: FieldState, attractors: readonly Attractor[]) {
  let dx = 0;
  let dy = 0;
  let strongest = 0;
  let level = 0;
  const m = state.mouse;
  if (m) {
    const d = Math.hypot(m.x - x, m.y - y);
    if (d < MOUSE_RADIUS && d > 0) {
      const s = (1 - d / MOUSE_RADIUS) ** 1.5;
      dx += ((m.x - x) / d) * s;
      dy += ((m.y - y) / d) * s;
      strongest = Math.max(strongest, s);
      level += s / 2;
    }
  }
  for (const a of attractors) {
    const d = Math.hypot(a.x - x, a.y - y);
    if (d < ATTRACTOR_RADIUS && d > 0) {
      const s = (1 - d / ATTRACTOR_RADIUS) ** 2 * a.strength;
      dx += ((a.x - x) / d) * s;
      dy += ((a.y - y) / d) * s;
      strongest = Math.max(strongest, s);
      level += s / 10;
    }
  }
  return { dx, dy, strongest, level };
}

export function drawParticleFlow(
  ctx: CanvasRenderingContext2D,
  state: FieldState,
  attractors: readonly Attractor[],
  appearance: FieldAppearance,
  settings: FieldSettings,
  width: number,
  height: number,
  touch: boolean,
) {
  const fade = Math.min(1, state.elapsed / 2000);
  ctx.fillStyle = "#e8e4dc";
  ctx.fillRect(0, 0, width, height);
  const grid = layerWeight(appearance.grid);
  const arrows = layerWeight(appearance.arrows);
  const squares = layerWeight(appearance.squares);

  for (let gx = 0; gx <= width; gx += settings.spacing) {
    for (let gy = 0; gy <= height; gy += settings.spacing) {
      const f = influence(gx, gy, state, attractors);
      if (grid > 0) {
        const ripple = Math.sin(state.time * 6 + gx * 0.02 + gy * 0.02) * 0.5;
        const x = gx + f.dx * 18 + ripple;
        const y = gy + f.dy * 18 + ripple;
        const level = 0.04 + f.level;
        ctx.fillStyle = `rgba(180, 170, 155, ${Math.min(level, 0.6) * grid * fade})`;
        ctx.beginPath();
        ctx.arc(x, y, 1.5 + Math.max(0, level - 0.1) * 5, 0, Math.PI * 2);
        ctx.fill();
      }
      if (arrows > 0 && f.strongest > 0.05) {
        const len = 6 + Math.min(1, f.strongest) * 10;
        const angle = Math.atan2(f.dy, f.dx);
        const ex = gx + Math.cos(angle) * len;
        const ey = gy + Math.sin(angle) * len;
        ctx.strokeStyle = `rgba(120, 110, 95, ${0.5 * arrows * fade})`;
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        ctx.moveTo(gx, gy);
        ctx.lineTo(ex, ey);
        for (const side of [-1, 1]) {
          const barb = angle + Math.PI - (side * (36 * Math.PI)) / 180;
          ctx.moveTo(ex, ey);
          ctx.lineTo(ex + Math.cos(barb) * 4, ey + Math.sin(barb) * 4);
        }
        ctx.stroke();
      }
    }
  }

  if (squares > 0) {
    const cols = Math.ceil(width / settings.cell);
    const rows = Math.ceil(height / settings.cell);
    for (const p of state.particles) {
      if (--p.wait <= 0) {
        p.wait = p.every;
        const px = p.col * settings.cell;
        const py = p.row * settings.cell;
        const f = influence(px, py, state, attractors);
        const drift = (-45 * Math.PI) / 180;
        const angle = Math.atan2(f.dy + Math.sin(drift) * 0.2, f.dx + Math.cos(drift) * 0.2);
        const octant = Math.round(angle / (Math.PI / 4));
        p.col += Math.round(Math.cos(octant * (Math.PI / 4)));
        p.row += Math.round(Math.sin(octant * (Math.PI / 4)));
        if (p.col < -2 || p.row < -2 || p.col > cols + 2 || p.row > rows + 2)
          reenter(p, attractors, settings, cols, rows);
      }
      const f = influence(p.col * settings.cell, p.row * settings.cell, state, attractors);
      const alpha = Math.min(0.7, p.alpha + f.level) * squares * fade;
      const size = settings.cell * (p.big ? 2 : 1) - 2;
      ctx.fillStyle = `rgba(52, 60, 159, ${alpha})`;
      ctx.fillRect(p.col * settings.cell + 1, p.row * settings.cell + 1, size, size);
    }
  }

  if (!touch && arrows > 0 && state.mouse) {
    for (const r of [12, 26, 40, 54]) {
      ctx.strokeStyle = `rgba(120, 110, 95, ${0.12 * fade})`;
      ctx.beginPath();
      ctx.arc(state.mouse.x, state.mouse.y, r, 0, Math.PI * 2);
      ctx.stroke();
    }
  }
  drawGlows(ctx, attractors, state.time, fade);
}

function reenter(p: Particle, attractors: readonly Attractor[], settings: FieldSettings, cols: number, rows: number) {
  if (attractors.length > 0 && Math.random() < 0.4) {
    const a = attractors[Math.floor(Math.random() * attractors.length)]!;
    const angle = Math.random() * Math.PI * 2;
    const d = 120 + Math.random() * 100;
    p.col = Math.round((a.x + Math.cos(angle) * d) / settings.cell);
    p.row = Math.round((a.y + Math.sin(angle) * d) / settings.cell);
    return;
  }
  const edge = Math.floor(Math.random() * 4);
  p.col = edge === 0 ? 0 : edge === 1 ? cols : Math.floor(Math.random() * cols);
  p.row = edge === 2 ? 0 : edge === 3 ? rows : Math.floor(Math.random() * rows);
}

function drawGlows(ctx: CanvasRenderingContext2D, attractors: readonly Attractor[], time: number, fade: number) {
  for (const a of attractors) {
    const breathe = 0.12 + Math.sin(time * 2) * 0.04;
    const g = ctx.createRadialGradient(a.x, a.y, 0, a.x, a.y, 100);
    g.addColorStop(0, `rgba(52, 60, 159, ${breathe * fade})`);
    g.addColorStop(1, "rgba(52, 60, 159, 0)");
    ctx.fillStyle = g;
    ctx.fillRect(a.x - 100, a.y - 100, 200, 200);
  }
}

/** A cheap smooth noise in -1..1 for the secondary variants. */
const noise = (x: number, y: number, t: number) => Math.sin(x * 0.011 + t) * Math.cos(y * 0.013 - t * 0.7);

export function drawSecondary(
  ctx: CanvasRenderingContext2D,
  variant: Exclude<Variant, "particles">,
  state: FieldState,
  attractors: readonly Attractor[],
  width: number,
  height: number,
) {
  if (variant === "mesh") {
    ctx.fillStyle = "#e8e4dc";
    ctx.fillRect(0, 0, width, height);
    const point = (x: number, y: number) => {
      let px = x + noise(x, y, state.time * 8) * 4;
      let py = y + noise(y, x, state.time * 8) * 4;
      let near = 0;
      for (const a of attractors) {
        const d = Math.hypot(a.x - x, a.y - y);
        if (d < 300 && d > 0) {
          const s = (1 - d / 300) ** 2;
          px += ((a.x - x) / d) * s * 24;
          py += ((a.y - y) / d) * s * 24;
          near = Math.max(near, s);
        }
      }
      return { px, py, near };
    };
    for (let x = 0; x <= width; x += 40) {
      for (let y = 0; y <= height; y += 40) {
        const p = point(x, y);
        const right = point(x + 40, y);
        const down = point(x, y + 40);
        ctx.strokeStyle = `rgba(90, 84, 74, ${0.12 + p.near * 0.5})`;
        ctx.beginPath();
        ctx.moveTo(p.px, p.py);
        ctx.lineTo(right.px, right.py);
        ctx.moveTo(p.px, p.py);
        ctx.lineTo(down.px, down.py);
        ctx.stroke();
        ctx.fillStyle = `rgba(52, 60, 159, ${0.2 + p.near * 0.6})`;
        ctx.fillRect(p.px - 1, p.py - 1, 2, 2);
      }
    }
    return;
  }
  // Gradient Lines and Glowing Tendrils trace short-lived strands through a flow bent by the attractors.
  ctx.fillStyle = variant === "gradient" ? "rgba(232, 228, 220, 0.08)" : "rgba(20, 20, 30, 0.08)";
  ctx.fillRect(0, 0, width, height);
  while (state.lines.length < 60) state.lines.push({ x: Math.random() * width, y: Math.random() * height, life: 80 });
  ctx.globalCompositeOperation = variant === "tendrils" ? "lighter" : "source-over";
  for (const line of state.lines) {
    ctx.beginPath();
    ctx.moveTo(line.x, line.y);
    for (let step = 0; step < 4 && line.life > 0; step++, line.life--) {
      let angle = noise(line.x, line.y, state.time * 4) * Math.PI * 2;
      for (const a of attractors) {
        const d = Math.hypot(a.x - line.x, a.y - line.y);
        if (d < 350 && d > 0) angle = Math.atan2(a.y - line.y, a.x - line.x) + (d < 120 ? Math.PI / 2 : 0);
      }
      line.x += Math.cos(angle) * 3;
      line.y += Math.sin(angle) * 3;
      ctx.lineTo(line.x, line.y);
    }
    ctx.strokeStyle =
      variant === "gradient" ? `hsla(${(line.x / width) * 60 + 220}, 50%, 45%, 0.35)` : "rgba(140, 200, 255, 0.25)";
    ctx.lineWidth = variant === "tendrils" ? 1 + (line.life % 3) : 1.2;
    ctx.stroke();
  }
  ctx.globalCompositeOperation = "source-over";
  state.lines = state.lines.filter(
    (l) => l.life > 0 && l.x > -10 && l.y > -10 && l.x < width + 10 && l.y < height + 10,
  );
}
