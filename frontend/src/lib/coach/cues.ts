/**
 * The live composer's sound and motion cues. Settings are read once from local storage; sound
 * goes through one gain at the set volume and stays silent until the page had a user gesture; an
 * interrupted audio context is resumed on the next key or pointer press.
 */

export const MOTION_KEY = "new-groups.motion.v1";

export type TypingStyle = "soft" | "keyboard" | "typewriter";
export type SoundCue =
  | "open"
  | "close"
  | "snap"
  | "flap"
  | "near"
  | "full"
  | "swish"
  | "clack"
  | "poll"
  | "app"
  | "build"
  | "shatter"
  | "sonar"
  | "found"
  | "none"
  | "talkOn"
  | "talkOff"
  | "honk"
  | "ring"
  | "pop"
  | "join"
  | "live"
  | "whoosh"
  | "land"
  | "saved";

export interface ComposerSettings {
  /** Each motion cue on or off; absent means on. */
  on: Record<string, boolean>;
  soundOn: boolean;
  vol: number;
  typingStyle: TypingStyle;
}

export const DEFAULT_SETTINGS: ComposerSettings = { on: {}, soundOn: true, vol: 0.6, typingStyle: "keyboard" };

export function readComposerSettings(raw: string | null): ComposerSettings {
  if (!raw) return DEFAULT_SETTINGS;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return DEFAULT_SETTINGS;
  }
  const r = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const on: Record<string, boolean> = {};
  if (r.on && typeof r.on === "object")
    for (const [k, v] of Object.entries(r.on)) if (typeof v === "boolean") on[k] = v;
  const vol = typeof r.vol === "number" && Number.isFinite(r.vol) ? Math.min(1, Math.max(0, r.vol)) : 0.6;
  const style = r.typingStyle === "soft" || r.typingStyle === "typewriter" ? r.typingStyle : "keyboard";
  return { on, soundOn: r.soundOn !== false, vol, typingStyle: style };
}

/** How fast the typing is, 0..1, from the time since the last key. */
export function typingSpeed(msSinceLastKey: number): number {
  return Math.min(1, Math.max(0, (400 - msSinceLastKey) / 360));
}

/** A tick's pitch factor: within ±6 % at random, rising by up to a quarter with speed. */
export function tickPitch(speed: number, random: number): number {
  return (1 + (random * 2 - 1) * 0.06) * (1 + 0.25 * speed);
}

// One tone per cue: [frequency in Hz, seconds, wave].
const TONES: Record<SoundCue, [number, number, OscillatorType]> = {
  open: [520, 0.12, "sine"],
  close: [340, 0.12, "sine"],
  snap: [1200, 0.04, "square"],
  flap: [700, 0.06, "triangle"],
  near: [880, 0.08, "sine"],
  full: [990, 0.14, "square"],
  swish: [1500, 0.1, "sawtooth"],
  clack: [260, 0.05, "square"],
  poll: [660, 0.1, "triangle"],
  app: [740, 0.1, "triangle"],
  build: [440, 0.2, "sawtooth"],
  shatter: [1800, 0.15, "sawtooth"],
  sonar: [600, 0.3, "sine"],
  found: [1040, 0.05, "sine"],
  none: [220, 0.12, "sine"],
  talkOn: [560, 0.1, "sine"],
  talkOff: [420, 0.1, "sine"],
  honk: [300, 0.25, "square"],
  ring: [1320, 0.3, "sine"],
  pop: [900, 0.05, "sine"],
  join: [480, 0.15, "triangle"],
  live: [620, 0.18, "triangle"],
  whoosh: [200, 0.25, "sawtooth"],
  land: [360, 0.08, "sine"],
  saved: [780, 0.2, "sine"],
};

export interface CueDeps {
  makeContext(): AudioContext | null;
  random(): number;
  now(): number;
}

export function createSoundCues(settings: ComposerSettings, deps: CueDeps) {
  let context: AudioContext | null = null;
  let gain: GainNode | null = null;
  let gestured = false;
  let lastKey = -Infinity;

  const ready = (): AudioContext | null => {
    if (!settings.soundOn || !gestured) return null;
    if (!context) {
      context = deps.makeContext();
      if (!context) return null;
      gain = context.createGain();
      gain.gain.value = settings.vol;
      gain.connect(context.destination);
    }
    return context.state === "running" ? context : null;
  };

  const tone = (frequency: number, seconds: number, wave: OscillatorType, level = 1) => {
    const ctx = ready();
    if (!ctx || !gain) return;
    const osc = ctx.createOscillator();
    const env = ctx.createGain();
    osc.type = wave;
    osc.frequency.value = frequency;
    env.gain.setValueAtTime(0.2 * level, ctx.currentTime);
    env.gain.exponentialRampToValueAtTime(0.0001, ctx.currentTime + seconds);
    osc.connect(env).connect(gain);
    osc.start();
    osc.stop(ctx.currentTime + seconds);
  };

  return {
    /** A key or pointer press: sound may start, and an interrupted context resumes. */
    gesture() {
      gestured = true;
      const ctx = ready() ?? context;
      if (ctx && ctx.state !== "running" && ctx.state !== "closed") void ctx.resume().catch(() => {});
    },
    play(cue: SoundCue) {
      const [f, s, w] = TONES[cue];
      tone(f, s, w);
    },
    /** One typing tick for `key`, in the set style. */
    tick(key: string) {
      const t = deps.now();
      const speed = typingSpeed(t - lastKey);
      lastKey = t;
      const pitch = tickPitch(speed, deps.random());
      const space = key === " ";
      const erase = key === "Backspace" || key === "Delete";
      const level = erase ? 0.5 : 1;
      const base = space ? 140 : settings.typingStyle === "soft" ? 2400 : 1800;
      if (settings.typingStyle === "soft") tone(base * pitch, 0.02, "triangle", 0.4 * level);
      else if (settings.typingStyle === "keyboard") {
        tone(base * pitch, 0.015, "square", 0.5 * level);
        tone(110 * pitch, 0.04, "sine", 0.6 * level);
      } else {
        tone(base * pitch, 0.03, "sawtooth", 0.5 * level);
        tone(90 * pitch, 0.05, "sine", 0.6 * level);
        if (/^\p{L}$/u.test(key)) tone(3200 * pitch, 0.03, "sine", 0.3);
      }
    },
    dispose() {
      void context?.close().catch(() => {});
      context = null;
    },
  };
}

/** Whether a motion cue runs: on in the settings and the reader has not asked for less motion. */
export function motionOn(settings: ComposerSettings, cue: string, reducedMotion: boolean): boolean {
  return settings.on[cue] !== false && !reducedMotion;
}
