// The intro's sound: a soft pad of two four-note chords through a slowly opening low-pass filter,
// and a six-note sine arpeggio over it. Everything is scheduled on the audio clock at the start;
// reaching the landing fades it all out.

const PAD_CHORDS: Array<{ at: number; notes: number[] }> = [
  { at: 0, notes: [146.83, 220, 261.63, 329.63] },
  { at: 3.2, notes: [196, 246.94, 293.66, 392] },
];
const ARPEGGIO = [587.33, 659.25, 880, 1174.66, 880, 659.25];
const DETUNE_CENTS = [-6, 6];
const CHORD_PEAK = 0.22;
const CHORD_RISE_S = 1.6;
const FIRST_CHORD_GONE_S = 4.4;
const PAD_END_S = 12;
const MASTER_PEAK = 0.05;
const MASTER_RISE_S = 2.2;
const FILTER_FROM_HZ = 700;
const FILTER_TO_HZ = 2_600;
const FILTER_SWEEP_S = 4.5;
const ARPEGGIO_START_S = 1.4;
const ARPEGGIO_STEP_S = 0.42;
const NOTE_PEAK = 0.035;
const NOTE_ATTACK_S = 0.03;
const NOTE_GONE_S = 0.9;
const FADE_OUT_S = 1.1;
/** Exponential ramps cannot start or end at 0. */
const SILENT = 0.0001;

export interface IntroSound {
  /** Fades everything out over 1.1 s (the landing was reached). */
  fadeOut(): void;
  /** Stops at once (the screen went away). */
  stop(): void;
}

export function playIntroSound(context: AudioContext): IntroSound {
  const t0 = context.currentTime;
  const master = context.createGain();
  master.gain.setValueAtTime(0, t0);
  master.gain.linearRampToValueAtTime(MASTER_PEAK, t0 + MASTER_RISE_S);
  master.connect(context.destination);

  const filter = context.createBiquadFilter();
  filter.type = "lowpass";
  filter.frequency.setValueAtTime(FILTER_FROM_HZ, t0);
  filter.frequency.exponentialRampToValueAtTime(FILTER_TO_HZ, t0 + FILTER_SWEEP_S);
  filter.connect(master);

  const sources: OscillatorNode[] = [];
  PAD_CHORDS.forEach((chord, index) => {
    const start = t0 + chord.at;
    const gain = context.createGain();
    gain.gain.setValueAtTime(SILENT, start);
    gain.gain.exponentialRampToValueAtTime(CHORD_PEAK, start + CHORD_RISE_S);
    if (index === 0) gain.gain.exponentialRampToValueAtTime(SILENT, t0 + FIRST_CHORD_GONE_S);
    gain.connect(filter);
    for (const frequency of chord.notes) {
      for (const detune of DETUNE_CENTS) {
        const osc = context.createOscillator();
        osc.type = "sawtooth";
        osc.frequency.value = frequency;
        osc.detune.value = detune;
        osc.connect(gain);
        osc.start(start);
        osc.stop(index === 0 ? t0 + FIRST_CHORD_GONE_S : t0 + PAD_END_S);
        sources.push(osc);
      }
    }
  });

  ARPEGGIO.forEach((frequency, i) => {
    const start = t0 + ARPEGGIO_START_S + i * ARPEGGIO_STEP_S;
    const gain = context.createGain();
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(NOTE_PEAK, start + NOTE_ATTACK_S);
    gain.gain.exponentialRampToValueAtTime(SILENT, start + NOTE_GONE_S);
    gain.connect(master);
    const osc = context.createOscillator();
    osc.type = "sine";
    osc.frequency.value = frequency;
    osc.connect(gain);
    osc.start(start);
    osc.stop(start + NOTE_GONE_S);
    sources.push(osc);
  });

  let ended = false;
  const stopAll = (at: number) => {
    for (const osc of sources) {
      try {
        osc.stop(at);
      } catch {
        /* already stopped */
      }
    }
  };
  return {
    fadeOut() {
      if (ended) return;
      ended = true;
      const now = context.currentTime;
      master.gain.cancelScheduledValues(now);
      master.gain.setValueAtTime(master.gain.value, now);
      master.gain.linearRampToValueAtTime(0, now + FADE_OUT_S);
      stopAll(now + FADE_OUT_S);
    },
    stop() {
      if (ended) return;
      ended = true;
      master.gain.cancelScheduledValues(context.currentTime);
      master.gain.setValueAtTime(0, context.currentTime);
      stopAll(context.currentTime);
    },
  };
}
