import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { useBirthdayEdition } from "../../lib/theme/useBirthdayEdition";
import { BIRTHDAY_POPPER_KEY, BIRTHDAY_RIBBON_KEY } from "../../lib/keys/storage-keys";

const CONFETTI_PIECES = 44;
const CONFETTI_MS = 2_600;
const RIBBON_MS = 12_000;
const PENNANTS = 14;
const PENNANT_COLOURS = ["#e4572e", "#f3a712", "#29335c"];
const CONFETTI_COLOURS = ["#e4572e", "#f3a712", "#29335c", "#4caf50", "#e91e63"];

/**
 * A once-per-browser-session show: the first page load of the session claims it and keeps its
 * start time, so the overlay mounting again on that page goes on showing it for what remains.
 */
function sessionShow(key: string, lifetimeMs: number): number {
  const startedAt = shownAt.get(key);
  if (startedAt === undefined) {
    try {
      if (window.sessionStorage.getItem(key)) return 0;
      window.sessionStorage.setItem(key, "1");
    } catch {
      return 0;
    }
    shownAt.set(key, Date.now());
    return lifetimeMs;
  }
  return Math.max(0, startedAt + lifetimeMs - Date.now());
}

const shownAt = new Map<string, number>();

/** Pennants 3, 7, 11 (every fourth from the third) carry a motif, in turn. */
export function pennantMotif(index: number, motifs: readonly string[]): string | null {
  if (motifs.length === 0 || index < 2 || (index - 2) % 4 !== 0) return null;
  return motifs[((index - 2) / 4) % motifs.length] ?? null;
}

function Confetti() {
  return (
    <div data-part="confetti" aria-hidden="true" className="absolute inset-0 overflow-hidden">
      {Array.from({ length: CONFETTI_PIECES }, (_, i) => (
        <span
          key={i}
          className="birthday-confetti absolute top-0 block h-2 w-1.5 rounded-sm"
          style={{
            left: `${(i * 97) % 100}%`,
            background: CONFETTI_COLOURS[i % CONFETTI_COLOURS.length],
            animation: `birthday-fall ${CONFETTI_MS}ms ease-in ${(i % 11) * 40}ms forwards`,
          }}
        />
      ))}
      <style>{`@keyframes birthday-fall { from { transform: translateY(-10vh) rotate(0); opacity: 1 } to { transform: translateY(100vh) rotate(540deg); opacity: 0 } }`}</style>
    </div>
  );
}

/** The birthday celebration over every page: decorative, it lets the pointer through except on the ribbon. */
export function BirthdayOverlay() {
  const birthday = useBirthdayEdition();
  // Milliseconds each still shows for; 0 once gone.
  const [confetti, setConfetti] = useState(0);
  const [ribbon, setRibbon] = useState(0);

  useEffect(() => {
    if (!birthday.active) return;
    if (!prefersReducedMotion()) setConfetti(sessionShow(BIRTHDAY_POPPER_KEY, CONFETTI_MS));
    setRibbon(sessionShow(BIRTHDAY_RIBBON_KEY, RIBBON_MS));
  }, [birthday.active]);
  useEffect(() => {
    if (!confetti) return;
    const timer = window.setTimeout(() => setConfetti(0), confetti);
    return () => window.clearTimeout(timer);
  }, [confetti]);
  useEffect(() => {
    if (!ribbon) return;
    const timer = window.setTimeout(() => setRibbon(0), ribbon);
    return () => window.clearTimeout(timer);
  }, [ribbon]);

  if (!birthday.active) return null;
  return (
    <div data-component="BirthdayOverlay" className="pointer-events-none fixed inset-0 z-[45]">
      <div data-part="garland" aria-hidden="true" className="absolute inset-x-0 top-0 flex justify-around">
        {Array.from({ length: PENNANTS }, (_, i) => {
          const motif = pennantMotif(i, birthday.motifs);
          return (
            <span
              key={i}
              data-pennant={i + 1}
              className="flex h-8 w-6 items-start justify-center text-[8px] text-white"
              style={{ background: PENNANT_COLOURS[i % 3], clipPath: "polygon(0 0, 100% 0, 50% 100%)" }}
            >
              {motif}
            </span>
          );
        })}
      </div>
      <div data-part="balloons" aria-hidden="true" className="absolute top-16 right-6 hidden gap-2 lg:flex">
        {PENNANT_COLOURS.map((colour) => (
          <span key={colour} className="block h-12 w-9 rounded-[50%]" style={{ background: colour }} />
        ))}
      </div>
      <div data-part="cake" aria-hidden="true" className="absolute bottom-4 left-6 hidden md:block">
        <div className="flex justify-center gap-1.5">
          {[0, 1, 2].map((c) => (
            <span key={c} className="block h-3 w-1 animate-pulse rounded-full bg-amber-400" />
          ))}
        </div>
        <div className="h-8 w-16 rounded-t-md bg-pink-300" />
      </div>
      {confetti > 0 && <Confetti />}
      {ribbon > 0 && (
        <div
          data-part="ribbon"
          role="status"
          className="pointer-events-auto absolute top-10 left-1/2 flex -translate-x-1/2 items-center gap-3 rounded-full bg-(--color-surface-floating) px-4 py-2 shadow-lg"
        >
          <span>{birthday.greeting}</span>
          <button
            type="button"
            aria-label="Dismiss birthday greeting"
            data-affordance-id="birthday-ribbon-dismiss"
            data-affordance-action="click"
            onClick={() => setRibbon(0)}
            className="rounded-full px-1"
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}
