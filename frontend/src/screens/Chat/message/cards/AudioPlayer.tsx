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

export interface AudioPlayerProps {
  /** The audio's address: the full player. */
  src?: string;
  /** Without an address, finds it on the first play: the small player. */
  load?: () => Promise<string>;
  cues?: readonly Cue[];
}

/**
 * The audio player. With an address it is the full player: restart, play and pause, progress, and
 * the transcript on demand. With only a loader it is a small play button that fetches the address
 * the first time it is pressed.
 */
export function AudioPlayer({ src, load, cues = [] }: AudioPlayerProps) {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [loaded, setLoaded] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [failed, setFailed] = useState(false);
  const [transcript, setTranscript] = useState(false);
  const live = useRef(true);
  const playOnLoad = useRef(false);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => () => audio.current?.pause(), []);
  const full = src !== undefined;
  const address = src ?? loaded;
  const start = (el: HTMLAudioElement) => void el.play().catch(() => live.current && setFailed(true));
  // The loaded address is on the element after this render: the press that asked for it plays it.
  useEffect(() => {
    if (!loaded || !playOnLoad.current || !audio.current) return;
    playOnLoad.current = false;
    start(audio.current);
  }, [loaded]);
  const toggle = () => {
    const el = audio.current;
    if (!address) {
      if (!load || loading) return;
      setLoading(true);
      load().then(
        (url) => {
          if (!live.current) return;
          setLoading(false);
          if (!url) return setFailed(true);
          playOnLoad.current = true;
          setLoaded(url);
        },
        () => {
          if (!live.current) return;
          setLoading(false);
          setFailed(true);
        },
      );
      return;
    }
    if (!el) return;
    if (el.paused) start(el);
    else el.pause();
  };
  const element = address ? (
    <audio
      ref={audio}
      src={address}
      preload="metadata"
      onPlay={() => setPlaying(true)}
      onPause={() => setPlaying(false)}
      onTimeUpdate={(e) => setTime(e.currentTarget.currentTime)}
      onLoadedMetadata={(e) => setDuration(e.currentTarget.duration)}
      onError={() => setFailed(true)}
    />
  ) : null;
  const playButton = (
    <button type="button" aria-label={playing ? "Pause" : "Play"} disabled={loading} onClick={toggle}>
      {playing ? "❚❚" : "▶"}
    </button>
  );
  if (!full)
    return (
      <div data-component="AudioPlayer" data-variant="loader" className="inline-flex items-center gap-2">
        {element}
        {failed ? (
          <span role="alert">Unavailable</span>
        ) : (
          <>
            {playButton}
            {loading ? (
              <span role="status" className="type-label-sm">
                Loading…
              </span>
            ) : (
              address && <span className="type-label-sm tabular-nums">{clockText(time)}</span>
            )}
          </>
        )}
      </div>
    );
  return (
    <div data-component="AudioPlayer" data-variant="full" className="flex flex-col gap-2">
      {element}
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
          {playButton}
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
