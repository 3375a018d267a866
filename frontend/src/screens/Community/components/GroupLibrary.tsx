import { useEffect, useMemo, useState } from "react";
import {
  displayTitle,
  library,
  libraryView,
  sourceLabel,
  type LibraryFilter,
  type LibrarySort,
  type ShelfItem,
} from "../../../lib/library";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";

const EMPTY: never[] = [];
const field =
  "type-body-sm rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-2 py-1 text-(--color-text-primary)";

/** One book on a shelf, with its rename and remove. */
function Book({
  communityId,
  item,
  shelves,
}: {
  communityId: string;
  item: ShelfItem;
  shelves: ReadonlyArray<{ id: string; name: string }>;
}) {
  const [naming, setNaming] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const title = displayTitle(item);
  const save = async () => {
    if (naming === null || !naming.trim()) return;
    try {
      await library.rename(communityId, item.id, naming.trim());
      setNaming(null);
      setError(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  return (
    <li
      data-component="LibraryBook"
      data-item-id={item.id}
      className="flex flex-col gap-1 rounded-lg border border-(--color-border-subtle) p-2"
    >
      {naming === null ? (
        <span className="type-label-sm">{title}</span>
      ) : (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
          className="flex gap-1"
        >
          <label className="sr-only" htmlFor={`rename-${item.id}`}>
            {`Rename ${title}`}
          </label>
          <input
            id={`rename-${item.id}`}
            value={naming}
            onChange={(e) => setNaming(e.target.value)}
            autoFocus
            className={field}
          />
          <button type="submit" className="type-label-sm">
            Save
          </button>
        </form>
      )}
      <span className="type-body-xs text-(--color-text-secondary)">
        {sourceLabel(item)} · Shelved by {item.added_by_name || "A group member"}
        {item.note_count > 0 ? " · In discussion" : ""}
      </span>
      <div className="type-body-xs flex gap-2">
        <button type="button" onClick={() => setNaming(item.title ?? title)} aria-label={`Rename ${title}`}>
          Rename
        </button>
        <button
          type="button"
          onClick={() => void library.remove(communityId, item.id).catch(() => {})}
          aria-label={`Remove book ${title}`}
        >
          Remove book
        </button>
        {shelves.length > 1 && (
          <select
            aria-label={`Move ${title} to a shelf`}
            value={item.shelf_id}
            onChange={(e) =>
              void library
                .move(communityId, item.id, e.target.value)
                .then(() => setError(null))
                .catch((err: unknown) => setError(err instanceof Error ? err.message : String(err)))
            }
            className={field}
          >
            {shelves.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        )}
      </div>
      {error && (
        <p role="alert" className="type-body-xs">
          {error}
        </p>
      )}
    </li>
  );
}

/** A shelf's heading with its rename and delete. */
function ShelfHeading({
  communityId,
  shelf,
}: {
  communityId: string;
  shelf: { id: string; name: string; items: readonly unknown[] };
}) {
  const [naming, setNaming] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = (work: () => Promise<void>) =>
    work().then(
      () => setError(null),
      (e: unknown) => setError(e instanceof Error ? e.message : String(e)),
    );
  return (
    <div className="flex flex-col gap-1">
      {naming === null ? (
        <div className="flex flex-wrap items-center gap-2">
          <h3 className="type-label-md">{shelf.name}</h3>
          <button type="button" className="type-body-xs" onClick={() => setNaming(shelf.name)}>
            Rename shelf
          </button>
          <button type="button" className="type-body-xs" onClick={() => setAsking(true)}>
            Delete shelf
          </button>
        </div>
      ) : (
        <form
          className="flex gap-1"
          onSubmit={(e) => {
            e.preventDefault();
            const name = naming.trim();
            if (!name) return;
            setNaming(null);
            void run(() => library.renameShelf(communityId, shelf.id, name));
          }}
        >
          <label className="sr-only" htmlFor={`shelf-name-${shelf.id}`}>
            {`Rename the shelf ${shelf.name}`}
          </label>
          <input
            id={`shelf-name-${shelf.id}`}
            value={naming}
            maxLength={60}
            autoFocus
            onChange={(e) => setNaming(e.target.value)}
            className={field}
          />
          <button type="submit" className="type-label-sm">
            Save
          </button>
        </form>
      )}
      {error && (
        <p role="alert" className="type-body-xs">
          {error}
        </p>
      )}
      <ConfirmDialog
        open={asking}
        onClose={() => setAsking(false)}
        id="delete-shelf"
        title={`Delete the shelf ${shelf.name}?`}
        body={
          shelf.items.length > 0
            ? `Its ${shelf.items.length === 1 ? "book goes" : `${shelf.items.length} books go`} with it.`
            : undefined
        }
        confirmLabel="Delete shelf"
        onConfirm={() => library.removeShelf(communityId, shelf.id)}
      />
    </div>
  );
}

/** The group's library: its shelves with search, filters and sort, and adding books and shelves. */
export function GroupLibrary({ communityId }: { communityId: string }) {
  const shelves = library.store((s) => s.shelves[communityId]) ?? EMPTY;
  const loading = library.store((s) => s.loading[communityId]) ?? false;
  const loadError = library.store((s) => s.error[communityId]) ?? null;
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<LibraryFilter>("all");
  const [sort, setSort] = useState<LibrarySort>("newest");
  const [link, setLink] = useState("");
  const [shelfId, setShelfId] = useState("");
  const [shelfName, setShelfName] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    void library.load(communityId);
  }, [communityId]);
  const shown = useMemo(
    () => libraryView(shelves, { query, filter, sort, now: Date.now() }),
    [shelves, query, filter, sort],
  );
  const attempt = (run: () => Promise<void>, after?: () => void) =>
    run()
      .then(() => {
        setProblem(null);
        after?.();
      })
      .catch((e: unknown) => setProblem(e instanceof Error ? e.message : String(e)));
  return (
    <section
      aria-label="Group library"
      data-component="GroupLibrary"
      className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3"
    >
      <h2 className="type-heading-xs">Group library</h2>
      <div className="flex flex-wrap gap-2">
        <label className="sr-only" htmlFor="library-search">
          Search the library
        </label>
        <input
          id="library-search"
          type="search"
          placeholder="Search the library"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          className={`${field} min-w-0 flex-1`}
        />
        <label className="sr-only" htmlFor="library-filter">
          Show
        </label>
        <select
          id="library-filter"
          value={filter}
          onChange={(e) => setFilter(e.target.value as LibraryFilter)}
          className={field}
        >
          <option value="all">All</option>
          <option value="discussed">In discussion</option>
          <option value="recent">Recent</option>
        </select>
        <label className="sr-only" htmlFor="library-sort">
          Sort
        </label>
        <select
          id="library-sort"
          value={sort}
          onChange={(e) => setSort(e.target.value as LibrarySort)}
          className={field}
        >
          <option value="newest">Newest first</option>
          <option value="title">Title A-Z</option>
        </select>
      </div>
      <form
        aria-label="Add a book"
        className="flex flex-wrap items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void attempt(
            () => library.addLink(communityId, link, shelfId || null),
            () => setLink(""),
          );
        }}
      >
        <label className="type-body-xs flex min-w-0 flex-1 flex-col">
          Link to the source
          <input value={link} onChange={(e) => setLink(e.target.value)} placeholder="Paste a link" className={field} />
        </label>
        <label className="type-body-xs flex flex-col">
          Choose its shelf
          <select value={shelfId} onChange={(e) => setShelfId(e.target.value)} className={field}>
            <option value="">The first shelf</option>
            {shelves.map((s) => (
              <option key={s.id} value={s.id}>
                {`Shelve it on ${s.name}`}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" className="type-label-sm">
          Shelve book
        </button>
        <label className="type-body-xs flex flex-col">
          Choose a PDF (Up to 25MB)
          <input
            type="file"
            accept="application/pdf,.pdf"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void attempt(() => library.addPdf(communityId, file, shelfId || null));
            }}
          />
        </label>
      </form>
      <form
        aria-label="Create a shelf"
        className="flex flex-wrap items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          if (shelfName.trim())
            void attempt(
              () => library.addShelf(communityId, shelfName.trim()),
              () => setShelfName(""),
            );
        }}
      >
        <label className="type-body-xs flex flex-col">
          Shelf name
          <input
            value={shelfName}
            maxLength={60}
            onChange={(e) => setShelfName(e.target.value)}
            placeholder="Research references"
            className={field}
          />
        </label>
        <button type="submit" className="type-label-sm">
          Create a shelf
        </button>
      </form>
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
      {loadError && (
        <p role="alert" className="type-body-xs">
          {loadError}
        </p>
      )}
      {loading && shelves.length === 0 && <p className="type-body-xs">Opening the bookshelf</p>}
      {!loading && shown.length === 0 && <p className="type-body-sm">No books or shelves found</p>}
      {shown.map((shelf) => (
        <section
          key={shelf.id}
          aria-label={shelf.name}
          data-component="LibraryShelf"
          data-hue={shelf.hue}
          className="flex flex-col gap-2"
        >
          <ShelfHeading communityId={communityId} shelf={shelf} />
          <ul className="flex flex-col gap-2">
            {shelf.items.map((item) => (
              <Book key={item.id} communityId={communityId} item={item} shelves={shelves} />
            ))}
          </ul>
        </section>
      ))}
    </section>
  );
}
