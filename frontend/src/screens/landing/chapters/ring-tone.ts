// The ringing of the intro call: 440 Hz and 480 Hz together, two seconds on in every five, twelve
// rings, all scheduled on the audio clock at once so nothing runs on the page between rings.

const FREQUENCIES = [440, 480];
const RING_S = 2;
const PERIOD_S = 5;
const RINGS = 12;
const GAIN = 0.05;

export interface RingTone {
  stop(): void;
}

export function playRingTone(context: AudioContext): RingTone {
  const t0 = context.currentTime;
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, t0);
  for (let ring = 0; ring < RINGS; ring += 1) {
    gain.gain.setValueAtTime(GAIN, t0 + ring * PERIOD_S);
    gain.gain.setValueAtTime(0, t0 + ring * PERIOD_S + RING_S);
  }
  gain.connect(context.destination);
  const end = t0 + (RINGS - 1) * PERIOD_S + RING_S;
  const oscillators = FREQUENCIES.map((frequency) => {
    const oscillator = context.createOscillator();
    oscillator.type = "sine";
    oscillator.frequency.value = frequency;
    oscillator.connect(gain);
    oscillator.start(t0);
    oscillator.stop(end);
    return oscillator;
  });
  let stopped = false;
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      for (const oscillator of oscillators) {
        try {
          oscillator.stop();
        } catch {
          /* already ended */
        }
        oscillator.disconnect();
      }
      gain.disconnect();
    },
  };
}
