import type { ShownCollection } from "../../../lib/captures/collections";
import { fallbackPlate } from "../../../lib/captures/collections";
import { captureTitle } from "../../../lib/captures/display";
import { serviceUrl } from "../../../lib/core/links";

/** The collections as covers in a row, each with its name, its newest bookmark and its count. */
export function CollectionsStrip({
  collections,
  onOpen,
}: {
  collections: ShownCollection[];
  onOpen: (key: string) => void;
}) {
  if (collections.length === 0) return null;
  return (
    <section data-component="CollectionsStrip" aria-labelledby="captures-collections" className="flex flex-col gap-2">
      <h2 id="captures-collections" className="type-heading-xs">
        Collections
      </h2>
      <ul className="flex gap-3 overflow-x-auto pb-1">
        {collections.map((c) => {
          const plate = fallbackPlate(c.key);
          const cover = serviceUrl(c.collection?.plate_url, { media: true }) ?? plate.url;
          return (
            <li
              key={c.key}
              data-collection-key={c.key}
              className="flex w-40 shrink-0 flex-col gap-1 rounded-md border border-(--color-card-border) p-2"
              style={{ borderTopColor: plate.accent, borderTopWidth: 3 }}
            >
              <img src={cover} alt="" className="aspect-square w-full rounded-sm object-cover" />
              <button
                type="button"
                onClick={() => onOpen(c.key)}
                className="type-body-sm truncate text-left font-medium"
                data-part="title"
                data-affordance-id={`captures.collection.${c.key}`}
                data-affordance-action="click"
              >
                {c.title}
              </button>
              <span className="type-body-xs truncate text-(--color-text-secondary)">{captureTitle(c.members[0]!)}</span>
              <span className="type-body-xs text-(--color-text-secondary)" data-part="count">
                {c.members.length} · by {c.madeBy}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
