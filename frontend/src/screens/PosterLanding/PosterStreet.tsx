import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { fnv1a32, SAMPLE_POSTERS, Street, sampleById, type Paste } from "../../lib/posters";
import { prefersReducedMotion } from "../../lib/shared/motion";
import { Poster } from "./Poster";

/** How many sample bills go up before the wall is still, and how fast. */
const SAMPLE_PASTES = 18;
const PASTE_EVERY_MS = 260;
/** The group's bill goes up after this many samples. */
const GROUP_AFTER = 6;

/**
 * The street wall: sample bills pasted one after another from a seeded deck, the group's own
 * bill among them (rendered by `groupPoster`, placed over its paste). Once every bill is up the
 * wall stands still.
 */
export function PosterStreet({ seed, groupPoster }: { seed: string; groupPoster: (paste: Paste) => ReactNode }) {
  const wall = useRef<HTMLDivElement>(null);
  const [pastes, setPastes] = useState<Paste[]>([]);
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  useEffect(() => {
    const el = wall.current;
    if (!el) return;
    setSize({ w: el.clientWidth, h: el.clientHeight });
  }, []);
  const street = useMemo(
    () =>
      size
        ? new Street(
            size.w,
            size.h,
            SAMPLE_POSTERS.map((c) => c.id),
            fnv1a32(seed),
          )
        : null,
    [size, seed],
  );
  useEffect(() => {
    if (!street) return;
    const all: Paste[] = [];
    for (let i = 0; i < SAMPLE_PASTES; i++) {
      if (i === GROUP_AFTER) {
        const own = street.paste("__group__");
        // The group's bill sits upright and larger, so it reads first.
        Object.assign(own, {
          rotate: own.rotate / 3,
          height: Math.max(own.height, street.height * 0.42 * street.grid.scale),
        });
        own.width = (own.height * 2) / 3;
        all.push(own);
      }
      all.push(street.paste());
    }
    if (prefersReducedMotion()) {
      setPastes(all);
      return;
    }
    let shown = 0;
    const timer = setInterval(() => {
      shown += 1;
      setPastes(all.slice(0, shown));
      if (shown >= all.length) clearInterval(timer);
    }, PASTE_EVERY_MS);
    return () => clearInterval(timer);
  }, [street]);
  return (
    <div ref={wall} className="poster-street" data-component="PosterStreet" data-pastes={pastes.length}>
      {pastes.map((p, i) => {
        const style = {
          left: p.x,
          top: p.y,
          width: p.width,
          rotate: `${p.rotate}deg`,
          zIndex: p.poster === "__group__" ? 100 : i,
        };
        if (p.poster === "__group__")
          return (
            <div key={i} className="poster-paste" data-brush={p.brush} data-own="" style={style}>
              {groupPoster(p)}
            </div>
          );
        const concept = sampleById(p.poster)!;
        return (
          <div key={i} className="poster-paste" data-brush={p.brush} style={style} aria-hidden>
            <Poster concept={concept} small />
          </div>
        );
      })}
    </div>
  );
}
