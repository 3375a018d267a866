// How the scattered covers answer the pointer: parallax, a lagging cursor that pulls nearby
// covers toward it with a breeze, and covers that can be grabbed, pushed and tossed. Pure state
// stepped once a frame; the collage applies the poses it answers. Every rate is a per-frame rate
// at 60 frames a second, applied as 1 − (1 − rate)^k for a frame of k sixtieths of a second.

export interface Point {
  x: number;
  y: number;
}

/** A cover where its slot puts it: centre, drawn size and scale, and its own breeze phase. */
export interface CoverBody {
  cx: number;
  cy: number;
  w: number;
  h: number;
  scale: number;
  phase: number;
}

/** What a frame adds to a cover's slot: a shift in px, a turn in radians and a scale. */
export interface CoverPose {
  x: number;
  y: number;
  rotate: number;
  scale: number;
}

export const PARALLAX_RATE = 1 / 20;
export const PARALLAX_PX = 26;
export const LAG_RATE = 0.07;
export const PULL_RADIUS = 240;
export const PULL_MAX = 36;
export const GRAB_RATE = 0.16;
export const PUSH_RATE = 0.22;
export const THROW_MAX = 36;
const TOUCH_SLACK = 16;
const BOX_SLACK = 40;

/** The share of the way a value moves toward its target in a frame of `dtMs`. */
export function frameRate(rate: number, dtMs: number): number {
  const k = Math.min(4, Math.max(0.25, dtMs / (1000 / 60)));
  return 1 - (1 - rate) ** k;
}

/** The drifting pointer of a device without hover, at `t` seconds in a box of w × h. */
export function virtualPointer(t: number, w: number, h: number): Point {
  return {
    x: w * (0.5 + 0.34 * Math.sin(0.29 * t) + 0.11 * Math.sin(0.83 * t + 2.1)),
    y: h * (0.5 + 0.3 * Math.sin(0.22 * t + 1.7) + 0.12 * Math.cos(0.67 * t)),
  };
}

/** Where the pull puts a cover (before easing) for a lagging cursor at `distance`, and its lift. */
export function pullTarget(body: CoverBody, cursor: Point, t: number): { x: number; y: number; lift: number } {
  const dx = cursor.x - body.cx;
  const dy = cursor.y - body.cy;
  const distance = Math.hypot(dx, dy);
  if (distance >= PULL_RADIUS) return { x: 0, y: 0, lift: 0 };
  const f = (1 - distance / PULL_RADIUS) ** 1.5;
  const lean = Math.min(22 * body.scale * f, 0.35 * distance);
  const ux = distance > 0 ? dx / distance : 0;
  const uy = distance > 0 ? dy / distance : 0;
  // The breeze turns half a turn a second.
  const angle = body.phase + Math.PI * t;
  return {
    x: ux * lean + 5 * f * Math.cos(angle),
    y: uy * lean + 5 * f * Math.sin(angle),
    lift: f,
  };
}

interface Motion {
  /** The pull's eased offset and lift. */
  off: Point;
  lift: number;
  /** Where grabbing, pushing and tossing left the cover, from its slot. */
  moved: Point;
  /** A toss still gliding to its end, from the slot. */
  glide: Point | null;
  tilt: number;
}

interface Grab {
  index: number;
  grip: Point;
  speed: Point;
}

/** Below these the covers are drawn where they rest. */
const REST_PX = 0.01;
const REST_PARALLAX = REST_PX / PARALLAX_PX;
const REST_LIFT = 0.001;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export class CollageMotion {
  private bodies: CoverBody[] = [];
  private motions: Motion[] = [];
  private box = { w: 0, h: 0 };
  private parallax: Point = { x: 0, y: 0 };
  private lag: Point | null = null;
  private pointer: Point | null = null;
  private grab: Grab | null = null;

  /** New slots: covers go back to them (what was dropped or pushed is forgotten). */
  setBodies(bodies: CoverBody[], box: { w: number; h: number }): void {
    this.bodies = bodies;
    this.box = box;
    this.motions = bodies.map((_, i) => ({
      off: this.motions[i]?.off ?? { x: 0, y: 0 },
      lift: this.motions[i]?.lift ?? 0,
      moved: { x: 0, y: 0 },
      glide: null,
      tilt: 0,
    }));
    this.grab = null;
  }

  /** The pointer in the box, or null once it left. */
  setPointer(point: Point | null): void {
    this.pointer = point;
  }

  get grabbed(): number | null {
    return this.grab?.index ?? null;
  }

  /** The lagging cursor the glow is centred on, while there is one. */
  get cursor(): Point | null {
    return this.lag;
  }

  private centre(i: number): Point {
    const b = this.bodies[i]!;
    const m = this.motions[i]!;
    return { x: b.cx + m.moved.x, y: b.cy + m.moved.y };
  }

  /** The topmost cover under a press (with slack for a finger), grabbed; -1 when none. */
  press(point: Point, touch: boolean): number {
    const slack = touch ? TOUCH_SLACK : 0;
    for (let i = this.bodies.length - 1; i >= 0; i--) {
      const b = this.bodies[i]!;
      const c = this.centre(i);
      if (Math.abs(point.x - c.x) <= b.w / 2 + slack && Math.abs(point.y - c.y) <= b.h / 2 + slack) {
        this.motions[i]!.glide = null;
        this.grab = { index: i, grip: { x: point.x - c.x, y: point.y - c.y }, speed: { x: 0, y: 0 } };
        this.pointer = point;
        return i;
      }
    }
    return -1;
  }

  /** Lets the grabbed cover go where it is, thrown on by its speed (at most 36 px). */
  release(): void {
    const grab = this.grab;
    if (!grab) return;
    this.grab = null;
    const m = this.motions[grab.index]!;
    const throwX = grab.speed.x * 6;
    const throwY = grab.speed.y * 6;
    const length = Math.hypot(throwX, throwY);
    const cut = length > THROW_MAX ? THROW_MAX / length : 1;
    m.glide = { x: m.moved.x + throwX * cut, y: m.moved.y + throwY * cut };
    m.tilt = 0;
  }

  /**
   * Whether nothing moves any more: no pointer and no grab, nothing gliding, and the parallax,
   * the pulls and the lifts back at rest (within a hundredth of a pixel of it on screen). A still
   * collage needs no frames until the pointer comes back.
   */
  get still(): boolean {
    if (this.pointer || this.lag || this.grab) return false;
    if (Math.abs(this.parallax.x) > REST_PARALLAX || Math.abs(this.parallax.y) > REST_PARALLAX) return false;
    return this.motions.every(
      (m) => !m.glide && Math.abs(m.off.x) < REST_PX && Math.abs(m.off.y) < REST_PX && m.lift < REST_LIFT,
    );
  }

  /** Advances one frame of `dtMs` at `t` seconds; `virtual` marks the drifting pointer. */
  step(dtMs: number, t: number, virtual = false): CoverPose[] {
    const pointer = this.pointer;
    const parallaxScale = virtual ? 0.6 : 1;
    const target = pointer
      ? { x: clamp((pointer.x / this.box.w) * 2 - 1, -1, 1), y: clamp((pointer.y / this.box.h) * 2 - 1, -1, 1) }
      : { x: 0, y: 0 };
    const p = frameRate(PARALLAX_RATE, dtMs);
    this.parallax = {
      x: this.parallax.x + (target.x - this.parallax.x) * p,
      y: this.parallax.y + (target.y - this.parallax.y) * p,
    };
    if (pointer) {
      const l = frameRate(virtual ? LAG_RATE * 0.55 : LAG_RATE, dtMs);
      this.lag = this.lag
        ? { x: this.lag.x + (pointer.x - this.lag.x) * l, y: this.lag.y + (pointer.y - this.lag.y) * l }
        : { ...pointer };
    } else {
      this.lag = null;
    }

    if (this.grab && pointer) this.dragGrabbed(this.grab, pointer, dtMs);
    const grows = frameRate(0.06, dtMs);
    const shrinks = frameRate(0.015, dtMs);
    const glides = frameRate(GRAB_RATE, dtMs);
    return this.bodies.map((body, i) => {
      const m = this.motions[i]!;
      if (m.glide) {
        m.moved = { x: m.moved.x + (m.glide.x - m.moved.x) * glides, y: m.moved.y + (m.glide.y - m.moved.y) * glides };
        if (Math.hypot(m.glide.x - m.moved.x, m.glide.y - m.moved.y) < 0.1) m.glide = null;
      }
      const grabbed = this.grab?.index === i;
      const at = { ...body, cx: body.cx + m.moved.x, cy: body.cy + m.moved.y };
      const pull = grabbed || !this.lag ? { x: 0, y: 0, lift: grabbed ? 1 : 0 } : pullTarget(at, this.lag, t);
      const growing = Math.hypot(pull.x, pull.y) > Math.hypot(m.off.x, m.off.y);
      const r = growing ? grows : shrinks;
      m.off = {
        x: clamp(m.off.x + (pull.x - m.off.x) * r, -PULL_MAX, PULL_MAX),
        y: clamp(m.off.y + (pull.y - m.off.y) * r, -PULL_MAX, PULL_MAX),
      };
      m.lift = grabbed ? 1 : m.lift + (pull.lift - m.lift) * (pull.lift > m.lift ? grows : shrinks);
      return {
        x: m.moved.x + m.off.x - this.parallax.x * PARALLAX_PX * body.scale * parallaxScale,
        y: m.moved.y + m.off.y - this.parallax.y * PARALLAX_PX * body.scale * parallaxScale,
        rotate: 0.05 * (m.off.x / PULL_MAX) + (grabbed ? m.tilt : 0),
        scale: 1 + 0.06 * m.lift,
      };
    });
  }

  private dragGrabbed(grab: Grab, pointer: Point, dtMs: number): void {
    const i = grab.index;
    const m = this.motions[i]!;
    const b = this.bodies[i]!;
    const k = Math.min(4, Math.max(0.25, dtMs / (1000 / 60)));
    const r = frameRate(GRAB_RATE, dtMs);
    const want = { x: pointer.x - grab.grip.x - b.cx, y: pointer.y - grab.grip.y - b.cy };
    const before = { ...m.moved };
    m.moved = { x: m.moved.x + (want.x - m.moved.x) * r, y: m.moved.y + (want.y - m.moved.y) * r };
    grab.speed = { x: (m.moved.x - before.x) / k, y: (m.moved.y - before.y) / k };
    m.tilt = clamp(grab.speed.x * 0.012, -0.5, 0.5);

    // Covers above the grabbed one that it overlaps make way along their shorter overlap.
    const g = this.centre(i);
    const push = frameRate(PUSH_RATE, dtMs);
    for (let j = i + 1; j < this.bodies.length; j++) {
      const o = this.bodies[j]!;
      const c = this.centre(j);
      const overlapX = (b.w + o.w) / 2 - Math.abs(c.x - g.x);
      const overlapY = (b.h + o.h) / 2 - Math.abs(c.y - g.y);
      if (overlapX <= 0 || overlapY <= 0) continue;
      const mj = this.motions[j]!;
      mj.glide = null;
      if (overlapX < overlapY) mj.moved.x += Math.sign(c.x - g.x || 1) * overlapX * push;
      else mj.moved.y += Math.sign(c.y - g.y || 1) * overlapY * push;
      // Never pushed more than 40 px out of the box.
      mj.moved.x = clamp(o.cx + mj.moved.x, -BOX_SLACK, this.box.w + BOX_SLACK) - o.cx;
      mj.moved.y = clamp(o.cy + mj.moved.y, -BOX_SLACK, this.box.h + BOX_SLACK) - o.cy;
    }
  }
}
