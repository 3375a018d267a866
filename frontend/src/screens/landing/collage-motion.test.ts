import { describe, expect, it } from "vitest";
import { CollageMotion, frameRate, pullTarget, virtualPointer, type CoverBody } from "./collage-motion";

const FRAME = 1000 / 60;
const body = (cx: number, cy: number, scale = 0.5): CoverBody => ({
  cx,
  cy,
  w: 294 * scale,
  h: 440 * scale,
  scale,
  phase: 0,
});
const run = (m: CollageMotion, frames: number, t0 = 0) => {
  let poses = m.step(FRAME, t0);
  for (let f = 1; f < frames; f++) poses = m.step(FRAME, t0 + f / 60);
  return poses;
};

describe("frame rates", () => {
  it.each([
    [0.07, FRAME, 0.07],
    [0.07, 2 * FRAME, 1 - 0.93 ** 2],
    // A long frame counts as at most four, a short one as at least a quarter.
    [0.07, 1000, 1 - 0.93 ** 4],
    [0.07, 0, 1 - 0.93 ** 0.25],
  ])("rate %f over %f ms moves %f of the way", (rate, dt, share) => {
    expect(frameRate(rate, dt)).toBeCloseTo(share, 10);
  });
});

describe("the pull of the lagging cursor", () => {
  it.each([
    // distance, scale: the lean is min(22 · scale · f, 0.35 · distance)
    [10, 1, Math.min(22 * (1 - 10 / 240) ** 1.5, 3.5)],
    [120, 0.5, 11 * 0.5 ** 1.5],
    [239, 1, 22 * (1 / 240) ** 1.5],
  ])("at %i px a cover of scale %f leans %f px toward it", (distance, scale, lean) => {
    const b = { ...body(0, 0, scale), phase: Math.PI / 2 };
    // At t = 0.5 s the breeze has turned a quarter turn past its phase: it blows along −x.
    const pull = pullTarget(b, { x: 0, y: distance }, 0.5);
    const f = (1 - distance / 240) ** 1.5;
    expect(pull.y).toBeCloseTo(lean, 6);
    expect(pull.x).toBeCloseTo(-5 * f, 6);
    expect(pull.lift).toBeCloseTo(f, 6);
  });

  it("stops at 240 px", () => {
    expect(pullTarget(body(0, 0), { x: 240, y: 0 }, 0)).toEqual({ x: 0, y: 0, lift: 0 });
  });

  it("eases the offset in quickly and out slowly, never beyond 36 px, and lifts the cover", () => {
    const m = new CollageMotion();
    m.setBodies([body(500, 400, 0.95)], { w: 1000, h: 800 });
    m.setPointer({ x: 560, y: 400 });
    const held = run(m, 600)[0]!;
    const parallaxX = -((560 / 1000) * 2 - 1) * 26 * 0.95;
    expect(held.x - parallaxX).toBeGreaterThan(15);
    expect(held.x - parallaxX).toBeLessThanOrEqual(36);
    expect(held.scale).toBeGreaterThan(1.03);
    m.setPointer(null);
    const afterOne = run(m, 1)[0]!;
    // Leaving, the offset shrinks at 0.015 a frame: about 1.5 % in the first frame.
    expect(afterOne.scale - 1).toBeGreaterThan((held.scale - 1) * 0.97);
    const later = run(m, 600)[0]!;
    expect(Math.abs(later.x)).toBeLessThan(0.5);
  });
});

describe("parallax", () => {
  it("shifts every cover against the pointer by up to 26 px times its scale, less for the drifting pointer", () => {
    const m = new CollageMotion();
    m.setBodies([body(100, 100, 0.5), body(900, 700, 0.8)], { w: 1000, h: 800 });
    m.setPointer({ x: 1000, y: 0 });
    const [a, b] = run(m, 900);
    expect(a!.x).toBeCloseTo(-13, 1);
    expect(a!.y).toBeCloseTo(13, 1);
    expect(b!.x).toBeCloseTo(-26 * 0.8, 1);
    const drifting = new CollageMotion();
    drifting.setBodies([body(900, 700, 0.8)], { w: 1000, h: 800 });
    drifting.setPointer({ x: 1000, y: 0 });
    let pose = drifting.step(FRAME, 0, true);
    for (let f = 1; f < 900; f++) pose = drifting.step(FRAME, f / 60, true);
    expect(pose[0]!.x).toBeCloseTo(-26 * 0.8 * 0.6, 1);
  });

  it("the drifting pointer starts where its formula puts it", () => {
    const p = virtualPointer(0, 1000, 800);
    expect(p.x).toBeCloseTo(1000 * (0.5 + 0.11 * Math.sin(2.1)), 6);
    expect(p.y).toBeCloseTo(800 * (0.5 + 0.3 * Math.sin(1.7) + 0.12), 6);
  });
});

describe("grab and toss", () => {
  const scene = () => {
    const m = new CollageMotion();
    // Cover 1 lies above cover 0 and overlaps it; cover 2 lies far away.
    m.setBodies([body(300, 300), body(360, 320), body(800, 600)], { w: 1000, h: 800 });
    return m;
  };

  it.each([
    [{ x: 340, y: 310 }, false, 1],
    [{ x: 230, y: 300 }, false, 0],
    [{ x: 600, y: 100 }, false, -1],
    // 16 px beyond the right edge of cover 2 (800 + 73.5) counts for a finger only.
    [{ x: 885, y: 600 }, false, -1],
    [{ x: 885, y: 600 }, true, 2],
  ])("a press at %j (touch %s) grabs cover %i", (point, touch, index) => {
    expect(scene().press(point, touch)).toBe(index);
  });

  it("the grabbed cover follows the grip, tilts with its speed, stays where dropped and is thrown at most 36 px on", () => {
    const m = scene();
    m.setPointer({ x: 800, y: 600 });
    expect(m.press({ x: 800, y: 600 }, false)).toBe(2);
    m.setPointer({ x: 700, y: 600 });
    const moving = run(m, 3)[2]!;
    expect(moving.rotate).toBeLessThan(0);
    expect(moving.rotate).toBeGreaterThanOrEqual(-0.5);
    expect(moving.scale).toBeCloseTo(1.06, 6);
    m.release();
    m.setPointer(null);
    const rest = run(m, 900)[2]!;
    const parallax = run(m, 1)[2]!.x - rest.x;
    expect(Math.abs(parallax)).toBeLessThan(0.01);
    // Dragged some of the way toward 700 and thrown on, by no more than 36 px beyond where it was let go.
    expect(rest.x).toBeLessThan(-10);
    expect(rest.x).toBeGreaterThan(-100 * (1 - 0.84 ** 3) - 36.01);
  });

  it("pushes the covers above it out of the way, and they stay pushed; covers below are left", () => {
    const m = scene();
    m.setPointer({ x: 240, y: 300 });
    expect(m.press({ x: 240, y: 300 }, false)).toBe(0);
    const pushed = run(m, 120)[1]!;
    // The shorter overlap of cover 1 with cover 0 is along x (87 px against 200): it moves right
    // until they no longer overlap, and stays there once the pointer and its parallax are gone.
    expect(pushed.x).toBeGreaterThan(80);
    m.release();
    m.setPointer(null);
    const later = run(m, 900);
    expect(later[1]!.x).toBeCloseTo(87, 0);
    expect(Math.abs(later[1]!.y)).toBeLessThan(0.5);
    expect(Math.abs(later[2]!.x)).toBeLessThan(0.5);

    const under = scene();
    under.setPointer({ x: 390, y: 320 });
    expect(under.press({ x: 390, y: 320 }, false)).toBe(1);
    under.setPointer({ x: 330, y: 320 });
    // Cover 1 now lies right over cover 0, which only the pull moves (at most 36 px), never a push.
    expect(Math.abs(run(under, 120)[0]!.x)).toBeLessThan(36);
  });

  it("never pushes a cover more than 40 px out of the box", () => {
    const m = new CollageMotion();
    m.setBodies([body(900, 400), body(960, 400)], { w: 1000, h: 800 });
    m.setPointer({ x: 900, y: 400 });
    m.press({ x: 900, y: 400 }, false);
    m.setPointer({ x: 990, y: 400 });
    const poses = run(m, 300);
    expect(960 + poses[1]!.x).toBeLessThanOrEqual(1040 + 26 * 0.5 + 0.01);
  });
});

describe("a still collage", () => {
  const setup = () => {
    const m = new CollageMotion();
    m.setBodies([body(100, 100), body(300, 100)], { w: 800, h: 600 });
    return m;
  };
  it("is still before any pointer and again once the pulls have died down after it left", () => {
    const m = setup();
    expect(m.still).toBe(true);
    m.setPointer({ x: 120, y: 110 });
    run(m, 120);
    expect(m.still).toBe(false);
    m.setPointer(null);
    run(m, 10);
    expect(m.still).toBe(false);
    // The pulls ease out at 1.5 % a frame: from at most 36 px that is well under 1,000 frames.
    run(m, 1000);
    expect(m.still).toBe(true);
  });
  it("a grab or a thrown cover still gliding keeps it moving", () => {
    const m = setup();
    expect(m.press({ x: 100, y: 100 }, false)).toBe(0);
    m.setPointer(null);
    expect(m.still).toBe(false);
    m.setPointer({ x: 200, y: 160 });
    run(m, 5);
    m.release();
    m.setPointer(null);
    run(m, 2);
    expect(m.still).toBe(false);
    run(m, 1200);
    expect(m.still).toBe(true);
  });
});
