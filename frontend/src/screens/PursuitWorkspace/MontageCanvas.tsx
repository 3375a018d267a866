import { useEffect, useRef, useState } from "react";
import { keepMoment } from "../../lib/pursuits/client";
import type { Moment } from "../../lib/pursuits/records";
import { Button } from "../../ui/Button";

export const CLIP_MS = 2400;
const SAVE_FAILED = "That one didn't save. Try again.";

/** "Mar 4 '26". */
export function momentStamp(at: string): string {
  const d = new Date(at);
  const month = d.toLocaleDateString("en-US", { month: "short" });
  return `${month} ${d.getDate()} '${String(d.getFullYear()).slice(-2)}`;
}

/** A clip's label: the caption's first two words (cut to 15 and "…" past 16), else "clip n". */
export function clipLabel(moment: Moment, index: number): string {
  const words = (moment.caption ?? "").trim().split(/\s+/).filter(Boolean).slice(0, 2).join(" ");
  if (!words) return `clip ${index + 1}`;
  return words.length > 16 ? `${words.slice(0, 15)}…` : words;
}

function KeepPhoto({ pursuitId, onKept }: { pursuitId: string; onKept: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [caption, setCaption] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!file) return setPreview(null);
    const url = URL.createObjectURL(file);
    setPreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);
  const keep = async () => {
    setBusy(true);
    setError(null);
    try {
      await keepMoment(pursuitId, file!, caption);
      setFile(null);
      setCaption("");
      onKept();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : SAVE_FAILED);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="flex flex-col gap-2">
      <input
        ref={input}
        type="file"
        accept="image/*"
        className="sr-only"
        aria-label="Choose a photo"
        tabIndex={-1}
        onChange={(e) => setFile(e.target.files?.[0] ?? null)}
      />
      {!file ? (
        <button type="button" data-part="invitation" onClick={() => input.current?.click()} className="flex flex-col items-start gap-1 rounded-xl border border-dashed border-(--color-divider-strong) p-4 text-left">
          <span className="type-heading-sm">Begin documenting your own pursuit.</span>
          <span className="type-body-sm text-(--color-text-secondary)">The messy desk, the first try, the thing that almost worked. Keep one.</span>
        </button>
      ) : (
        <div className="flex flex-col gap-2">
          {preview && <img src={preview} alt="The photo to keep" className="max-h-64 rounded-xl object-contain" />}
          <label className="type-body-sm flex flex-col gap-1">
            A line about this one
            <input value={caption} onChange={(e) => setCaption(e.target.value)} className="rounded-lg border border-(--color-divider-strong) px-2 py-1" />
          </label>
          <div className="flex gap-2">
            <Button size="sm" onClick={() => void keep()} disabled={busy}>
              {busy ? "Keeping…" : "Keep it"}
            </Button>
            <Button size="sm" variant="secondary" onClick={() => setFile(null)} disabled={busy}>
              Not this one
            </Button>
          </div>
        </div>
      )}
      {error && (
        <p role="alert" className="type-body-sm">
          {error}
        </p>
      )}
    </div>
  );
}

/** The album: one photo pinned large, the strip of clips, and "play the lineage". */
export function MontageCanvas({
  pursuitId,
  moments,
  onKept,
  onBack,
}: {
  pursuitId: string;
  moments: Moment[];
  onKept: () => void;
  onBack: () => void;
}) {
  const [pinned, setPinned] = useState(Math.max(0, moments.length - 1));
  const [playing, setPlaying] = useState(false);
  const count = useRef(moments.length);
  // A new moment pins the newest.
  useEffect(() => {
    if (moments.length > count.current) setPinned(moments.length - 1);
    count.current = moments.length;
  }, [moments.length]);
  useEffect(() => {
    if (!playing) return;
    const timer = setTimeout(() => {
      if (pinned >= moments.length - 1) setPlaying(false);
      else setPinned((i) => i + 1);
    }, CLIP_MS);
    return () => clearTimeout(timer);
  }, [playing, pinned, moments.length]);

  const shown = moments[Math.min(pinned, moments.length - 1)];
  return (
    <section data-component="MontageCanvas" aria-label="Album" className="flex flex-col gap-3 p-4">
      <div>
        <Button size="sm" variant="ghost" icon="arrow-left" onClick={onBack}>
          Back to the map
        </Button>
      </div>
      {shown ? (
        <>
          <figure data-part="pinned" data-moment-id={shown.id} className="flex flex-col gap-1">
            <img src={shown.media_url} alt={shown.caption || "A kept photo"} className="max-h-80 rounded-xl object-contain" />
            <figcaption className="type-body-sm flex gap-2">
              <span className="flex-1">{shown.caption}</span>
              <span>{momentStamp(shown.created_at)}</span>
              <span data-part="position">
                {pinned + 1} of {moments.length}
              </span>
            </figcaption>
          </figure>
          <ol className="flex flex-wrap gap-2" aria-label="Clips">
            {moments.map((m, i) => (
              <li key={m.id}>
                <button
                  type="button"
                  aria-pressed={i === pinned}
                  onClick={() => setPinned(i)}
                  onPointerEnter={() => !playing && setPinned(i)}
                  className={`type-body-xs rounded-full border px-2 py-1 ${i === pinned ? "border-(--color-button-primary-bg)" : "border-(--color-divider-subtle)"}`}
                >
                  {clipLabel(m, i)}
                </button>
              </li>
            ))}
          </ol>
          <div>
            <Button
              size="sm"
              variant="secondary"
              disabled={playing}
              onClick={() => {
                setPinned(0);
                setPlaying(true);
              }}
            >
              {playing ? "playing…" : "play the lineage"}
            </Button>
          </div>
        </>
      ) : null}
      <KeepPhoto pursuitId={pursuitId} onKept={onKept} />
    </section>
  );
}
