/**
 * In edit mode: what the card shows (the projects ticked in each group, with pursuits and paths to
 * add) and the cover drawn from up to four of them.
 */
import { useState } from "react";
import {
  cardThings,
  COVER_FAILED,
  COVER_PICKS,
  coverCandidates,
  drawCover,
  initialPicks,
  samePicks,
  SHOWN_PER_GROUP,
  tickThing,
  togglePick,
  untickThing,
  type ShelfBook,
  type Thing,
} from "../../../lib/people/card-things";
import { Button } from "../../../ui/Button";

type Loose = Record<string, unknown>;
type Change = (fn: (card: Loose) => Loose) => void;

const GROUP_TITLES = { building: "Building", built: "Built" } as const;

export function ProfileThingsPicker({
  card,
  books,
  onChange,
}: {
  card: Loose;
  books: readonly ShelfBook[];
  onChange: Change;
}) {
  const things = cardThings(card, books);
  const shown = things.filter((t) => t.ticked).length;
  const toggle = (thing: Thing) => {
    // A group that shows four already refuses another, and nothing is saved.
    if (!thing.ticked && !tickThing(card, thing)) return;
    onChange((current) => (thing.ticked ? untickThing(current, thing) : (tickThing(current, thing) ?? current)));
  };
  return (
    <section data-component="ProfileThingsPicker" aria-labelledby="things-picker" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 id="things-picker" className="type-heading-xs">
          What's on your profile
        </h2>
        <span className="type-body-xs text-(--color-text-secondary)">
          {shown} of {things.length} shown
        </span>
      </div>
      <p className="type-body-sm text-(--color-text-secondary)">
        Tick what people can see, up to {SHOWN_PER_GROUP} in each. Your pursuits and paths stay off until you tick them.
      </p>
      {(["building", "built"] as const).map((group) => {
        const items = things.filter((t) => t.group === group);
        const ticked = items.filter((t) => t.ticked).length;
        const heading = `${GROUP_TITLES[group]} · ${ticked} of ${SHOWN_PER_GROUP}`;
        return (
          <fieldset key={group} className="flex flex-col gap-1">
            <legend className="type-label-md">{heading}</legend>
            {items.map((thing) => (
              <label key={thing.key} className="type-body-sm flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={thing.ticked}
                  aria-disabled={!thing.ticked && ticked >= SHOWN_PER_GROUP}
                  onChange={() => toggle(thing)}
                />
                <span>{thing.title}</span>
                {thing.source !== "shelf" && (
                  <span className="type-body-xs text-(--color-text-secondary)">from {thing.source}</span>
                )}
              </label>
            ))}
          </fieldset>
        );
      })}
    </section>
  );
}

export function ProfileCoverPicker({ card, onChange }: { card: Loose; onChange: Change }) {
  const candidates = coverCandidates(card);
  const [picks, setPicks] = useState(() => initialPicks(card));
  const [drawing, setDrawing] = useState(false);
  const [failed, setFailed] = useState(false);
  if (!candidates.length) return null;
  const live = picks.filter((key) => candidates.some((c) => c.key === key));
  const hasCover = typeof (card.cover as Loose | undefined)?.artUrl === "string";
  const draw = async () => {
    setDrawing(true);
    setFailed(false);
    try {
      const cover = await drawCover(card, live);
      onChange((current) => ({ ...current, cover }));
    } catch {
      setFailed(true);
    } finally {
      setDrawing(false);
    }
  };
  return (
    <section data-component="ProfileCoverPicker" aria-labelledby="cover-picker" className="flex flex-col gap-2">
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 id="cover-picker" className="type-heading-xs">
          Your cover
        </h2>
        <span className="type-body-xs text-(--color-text-secondary)">
          {live.length} of {COVER_PICKS}
        </span>
      </div>
      <p className="type-body-sm text-(--color-text-secondary)">Up to four things, drawn together on your book.</p>
      <ul className="flex flex-col gap-1">
        {candidates.map((c) => (
          <li key={c.key}>
            <label className="type-body-sm flex items-center gap-2">
              <input
                type="checkbox"
                checked={live.includes(c.key)}
                onChange={() => setPicks(togglePick(live, c.key))}
              />
              {c.title}
            </label>
          </li>
        ))}
      </ul>
      <Button
        size="sm"
        onClick={() => void draw()}
        disabled={drawing || !live.length || samePicks(card, live)}
        loading={drawing}
      >
        {drawing ? "Drawing..." : hasCover ? "Redraw my cover" : "Draw my cover"}
      </Button>
      {failed && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {COVER_FAILED}
        </p>
      )}
    </section>
  );
}
