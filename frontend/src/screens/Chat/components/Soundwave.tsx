import { useEffect, useRef } from "react";

const BARS = 7;

/** The height of bar `i` (0.2 to 1) from an analyser's frequency bins: bar i reads bin 2 + 3i. */
export function barScale(bins: ArrayLike<number>, i: number): number {
  const value = bins[2 + 3 * i] ?? 0;
  return 0.2 + 0.8 * Math.min(1, Math.max(0, value / 255));
}

/** Seven bars that move with the sound of a stream (a microphone, a voice). */
export function Soundwave({ stream, className }: { stream: MediaStream | null; className?: string }) {
  const bars = useRef<Array<HTMLSpanElement | null>>([]);
  useEffect(() => {
    if (!stream || typeof AudioContext === "undefined") return;
    const audio = new AudioContext();
    const analyser = audio.createAnalyser();
    analyser.fftSize = 64;
    audio.createMediaStreamSource(stream).connect(analyser);
    const bins = new Uint8Array(analyser.frequencyBinCount);
    let frame = requestAnimationFrame(function draw() {
      analyser.getByteFrequencyData(bins);
      bars.current.forEach((bar, i) => {
        if (bar) bar.style.transform = `scaleY(${barScale(bins, i)})`;
      });
      frame = requestAnimationFrame(draw);
    });
    return () => {
      cancelAnimationFrame(frame);
      void audio.close().catch(() => {});
    };
  }, [stream]);
  return (
    <span aria-hidden data-component="Soundwave" className={className ?? "inline-flex h-4 items-center gap-0.5"}>
      {Array.from({ length: BARS }, (_, i) => (
        <span
          key={i}
          ref={(el) => void (bars.current[i] = el)}
          className="inline-block h-full w-0.5 origin-center rounded bg-current"
          style={{ transform: "scaleY(0.2)" }}
        />
      ))}
    </span>
  );
}
