import { useEffect, useRef, useState } from "react";

export interface Cue {
  start: number;
  end?: number;
  text: string;
  speaker?: string;
}

/** A time as minutes and two-digit seconds. */
export function clockText(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The cue whose start was passed last, and how many of its words have been spoken by `time`. */
export function cueAt(cues: readonly Cue[], time: number): { index: number; words: number } | null {
  let index = -1;
  for (let i = 0; i < cues.length; i++) if (cues[i]!.start <= time) index = i;
  if (index < 0) return null;
  const cue = cues[index]!;
  const end = cue.end ?? cues[index + 1]?.start ?? cue.start;
  const words = cue.text.split(/\s+/).filter(Boolean).length;
  const share = end > cue.start ? Math.min(1, (time - cue.start) / (end - cue.start)) : 1;
  return { index, words: Math.ceil(words * share) };
}

/** The transcript of an audio piece, following what is being said. */
export function AudioPlayerTranscript({ cues, time }: { cues: readonly Cue[]; time: number }) {
  const at = cueAt(cues, time);
  return (
    <div data-component="AudioPlayerTranscript" className="flex flex-col gap-1">
      {cues.map((cue, i) => {
        const newTurn = !!cue.speaker && cue.speaker !== cues[i - 1]?.speaker;
        const words = cue.text.split(/(\s+)/);
        const current = at?.index === i;
        let spoken = 0;
        return (
          <p key={i} data-current={current ? "true" : undefined} className={current ? "" : "opacity-70"}>
            {newTurn && <strong>{cue.speaker}: </strong>}
            {current
              ? words.map((word, w) => {
                  if (word.trim()) spoken += 1;
                  return (
                    <span key={w} className={spoken <= at.words ? "font-semibold" : undefined}>
                      {word}
                    </span>
                  );
                })
              : cue.text}
          </p>
        );
      })}
    </div>
  );
}

/** The full audio player: restart, play and pause, progress, and the transcript on demand. */
export function AudioPlayer({ src, cues }: { src: string; cues: readonly Cue[] }) {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [failed, setFailed] = useState(false);
  const [transcript, setTranscript] = useState(false);
  useEffect(() => () => audio.current?.pause(), []);
  const toggle = () => {
    const el = audio.current;
    if (!el) return;
    if (el.paused) void el.play().catch(() => setFailed(true));
    else el.pause();
  };
  return (
    <div data-component="AudioPlayer" className="flex flex-col gap-2">
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onTimeUpdate={(e) => setTime(e.currentTarget.currentTime)}
        onLoadedMetadata={(e) => setDuration(e.currentTarget.duration)}
        onError={() => setFailed(true)}
      />
      {failed ? (
        <p role="alert">Audio unavailable</p>
      ) : (
        <div className="flex items-center gap-2">
          <button
            type="button"
            aria-label="Restart"
            onClick={() => {
              if (audio.current) audio.current.currentTime = 0;
            }}
          >
            ⟲
          </button>
          <button type="button" aria-label={playing ? "Pause" : "Play"} onClick={toggle}>
            {playing ? "❚❚" : "▶"}
          </button>
          <progress max={duration || 1} value={time} className="flex-1" />
          <span className="type-label-sm tabular-nums">
            {clockText(time)} / {clockText(duration)}
          </span>
        </div>
      )}
      {cues.length > 0 && (
        <button type="button" className="self-start underline" onClick={() => setTranscript((t) => !t)}>
          {transcript ? "Hide transcript" : "Show transcript"}
        </button>
      )}
      {transcript && <AudioPlayerTranscript cues={cues} time={time} />}
    </div>
  );
}
