import { describe, expect, it } from "vitest";
import { playIntroSound } from "./intro-sound";

/** Times kept to the microsecond, so sums of seconds compare exactly. */
const round = (t: number) => Math.round(t * 1e6) / 1e6;

/** An audio context that keeps every node and every scheduled change, on a clock the test sets. */
function recordingContext(start = 10) {
  type Call = [string, number, number];
  const param = (initial = 0) => {
    const calls: Call[] = [];
    return {
      value: initial,
      calls,
      setValueAtTime: (v: number, t: number) => calls.push(["set", v, round(t)]),
      linearRampToValueAtTime: (v: number, t: number) => calls.push(["linear", v, round(t)]),
      exponentialRampToValueAtTime: (v: number, t: number) => calls.push(["exp", v, round(t)]),
      cancelScheduledValues: (t: number) => calls.push(["cancel", 0, round(t)]),
    };
  };
  const nodes: Array<Record<string, unknown>> = [];
  const node = (kind: string, extra: Record<string, unknown>) => {
    const made: Record<string, unknown> = { kind, to: null, connect: (to: unknown) => (made.to = to), ...extra };
    nodes.push(made);
    return made;
  };
  const context = {
    currentTime: start,
    destination: { kind: "destination" },
    createGain: () => node("gain", { gain: param(1) }),
    createBiquadFilter: () => node("filter", { type: "", frequency: param(350) }),
    createOscillator: () => {
      const osc = node("osc", { type: "", frequency: { value: 0 }, detune: { value: 0 }, stops: [] as number[] });
      osc.start = (t: number) => (osc.started = round(t));
      osc.stop = (t: number) => (osc.stops as number[]).push(round(t));
      return osc;
    },
  };
  return { context: context as unknown as AudioContext & { currentTime: number }, nodes };
}

type Osc = {
  kind: "osc";
  type: string;
  frequency: { value: number };
  detune: { value: number };
  started: number;
  stops: number[];
  to: { gain: { calls: unknown[] }; to: { kind: string } };
};

describe("the intro sound", () => {
  it("schedules the pad's two chords of detuned saws through the filter, and the arpeggio beside them", () => {
    const { context, nodes } = recordingContext(10);
    playIntroSound(context);
    const oscs = nodes.filter((n) => n.kind === "osc") as unknown as Osc[];
    const pad = oscs.filter((o) => o.type === "sawtooth");
    expect(pad.map((o) => [o.frequency.value, o.detune.value, round(o.started - 10), round(o.stops[0]! - 10)])).toEqual(
      [
        ...[146.83, 220, 261.63, 329.63].flatMap((f) => [
          [f, -6, 0, 4.4],
          [f, 6, 0, 4.4],
        ]),
        ...[196, 246.94, 293.66, 392].flatMap((f) => [
          [f, -6, 3.2, 12],
          [f, 6, 3.2, 12],
        ]),
      ],
    );
    // Each chord rises exponentially to 0.22 over 1.6 s; the first is gone again by 4.4 s.
    const [first, second] = [pad[0]!.to, pad[8]!.to];
    expect(first.gain.calls).toEqual([
      ["set", 0.0001, 10],
      ["exp", 0.22, 11.6],
      ["exp", 0.0001, 14.4],
    ]);
    expect(second.gain.calls).toEqual([
      ["set", 0.0001, 13.2],
      ["exp", 0.22, 14.8],
    ]);
    const filter = nodes.find((n) => n.kind === "filter") as {
      type: string;
      frequency: { calls: unknown[] };
      to: { gain: { calls: unknown[] } };
    };
    expect(first.to).toBe(filter);
    expect(filter.type).toBe("lowpass");
    expect(filter.frequency.calls).toEqual([
      ["set", 700, 10],
      ["exp", 2600, 14.5],
    ]);
    expect(filter.to.gain.calls).toEqual([
      ["set", 0, 10],
      ["linear", 0.05, 12.2],
    ]);

    const arpeggio = oscs.filter((o) => o.type === "sine");
    expect(arpeggio.map((o) => o.frequency.value)).toEqual([587.33, 659.25, 880, 1174.66, 880, 659.25]);
    arpeggio.forEach((o, i) => {
      const at = 10 + 1.4 + 0.42 * i;
      expect(o.started).toBeCloseTo(at, 9);
      expect(o.stops[0]).toBeCloseTo(at + 0.9, 9);
      expect(o.to.to).toBe(filter.to);
      const [set, peak, gone] = o.to.gain.calls as Array<[string, number, number]>;
      expect([set![0], set![1], peak![0], peak![1], gone![0], gone![1]]).toEqual([
        "set",
        0,
        "linear",
        0.035,
        "exp",
        0.0001,
      ]);
      expect(peak![2] - at).toBeCloseTo(0.03, 9);
      expect(gone![2] - at).toBeCloseTo(0.9, 9);
    });
  });

  it("reaching the landing fades the master out over 1.1 s and stops every note then, once", () => {
    const { context, nodes } = recordingContext(10);
    const sound = playIntroSound(context);
    context.currentTime = 15;
    sound.fadeOut();
    sound.fadeOut();
    const master = (nodes.find((n) => n.kind === "filter") as { to: { gain: { calls: unknown[] } } }).to;
    expect(master.gain.calls.slice(2)).toEqual([
      ["cancel", 0, 15],
      ["set", 1, 15],
      ["linear", 0, 16.1],
    ]);
    const oscs = nodes.filter((n) => n.kind === "osc") as unknown as Osc[];
    expect(oscs.every((o) => o.stops.length === 2 && o.stops[1] === 16.1)).toBe(true);
  });
});
