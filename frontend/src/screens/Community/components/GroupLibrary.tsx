import { useEffect, useMemo, useState, type DragEvent } from "react";
import { useNavigate } from "react-router-dom";
import {
  bookshelfHref,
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

/** A book's or a shelf's place in its list: moves by keyboard, and the drag that starts or ends on it. */
interface Arrange {
  up?: () => Promise<void>;
  down?: () => Promise<void>;
  start: (event: DragEvent) => void;
  over: (event: DragEvent) => void;
  drop: (event: DragEvent) => void;
}

type Dragged = { kind: "book"; id: string } | { kind: "shelf"; id: string } | null;

/** One book on a shelf, with its rename and remove. */
function Book({
  communityId,
  item,
  shelves,
  onOpen,
  arrange,
}: {
  communityId: string;
  item: ShelfItem;
  shelves: ReadonlyArray<{ id: string; name: string }>;
  onOpen: () => void;
  /** The moves within its shelf, by keyboard and by drag, where the view shows the shelf's order. */
  arrange: Arrange | null;
}) {
  const [naming, setNaming] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const title = displayTitle(item);
  const run = (work: () => Promise<void>) =>
    work().then(
      () => setError(null),
      (e: unknown) => setError(e instanceof Error ? e.message : String(e)),
    );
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
      draggable={!!arrange && naming === null}
      onDragStart={arrange ? (e) => arrange.start(e) : undefined}
      onDragOver={arrange?.over}
      onDrop={arrange?.drop}
      className="flex flex-col gap-1 rounded-lg border border-(--color-border-subtle) p-2"
    >
      {naming === null ? (
        <span className="type-label-sm">
          <button type="button" onClick={onOpen} className="text-left underline-offset-2 hover:underline">
            {title}
          </button>
        </span>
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
        {arrange?.up && (
          <button type="button" onClick={() => run(arrange.up!)} aria-label={`Move ${title} up`}>
            Up
          </button>
        )}
        {arrange?.down && (
          <button type="button" onClick={() => run(arrange.down!)} aria-label={`Move ${title} down`}>
            Down
          </button>
        )}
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
                {s.id === item.shelf_id ? s.name : `Move book to the end of ${s.name}`}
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
  arrange,
}: {
  communityId: string;
  shelf: { id: string; name: string; items: readonly unknown[] };
  arrange: Arrange;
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
          <h3
            className="type-label-md cursor-grab"
            draggable
            onDragStart={arrange.start}
            title="Drag to put this shelf elsewhere"
          >
            {shelf.name}
          </h3>
          {arrange.up && (
            <button
              type="button"
              className="type-body-xs"
              aria-label={`Move the shelf ${shelf.name} up`}
              onClick={() => void run(arrange.up!)}
            >
              Up
            </button>
          )}
          {arrange.down && (
            <button
              type="button"
              className="type-body-xs"
              aria-label={`Move the shelf ${shelf.name} down`}
              onClick={() => void run(arrange.down!)}
            >
              Down
            </button>
          )}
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
  const [dragged, setDragged] = useState<Dragged>(null);
  const navigate = useNavigate();
  useEffect(() => {
    void library.load(communityId);
  }, [communityId]);
  const shown = useMemo(
    () => libraryView(shelves, { query, filter, sort, now: Date.now() }),
    [shelves, query, filter, sort],
  );
  const attempt = (run: () => Promise<unknown>, after?: () => void) =>
    run()
      .then(() => {
        setProblem(null);
        after?.();
      })
      .catch((e: unknown) => setProblem(e instanceof Error ? e.message : String(e)));
  const openBook = (item: ShelfItem) =>
    attempt(async () => {
      const docId = await library.open(communityId, item.id);
      navigate(bookshelfHref(communityId, { read: docId }));
    });
  // Books keep a place of their own only where the view shows it: the shelf's order, nothing narrowed.
  const booksInOrder = sort === "shelf" && !query.trim() && filter === "all";
  const shelfIds = shelves.map((s) => s.id);
  const moveShelf = (shelfId: string, to: number) => {
    const ids = shelfIds.filter((id) => id !== shelfId);
    ids.splice(to, 0, shelfId);
    return library.orderShelves(communityId, ids);
  };
  const accept = (event: DragEvent) => {
    if (!dragged) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
  };
  const begin = (what: NonNullable<Dragged>) => (event: DragEvent) => {
    event.stopPropagation();
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", what.id);
    setDragged(what);
  };
  /** A drop on a shelf (or one of its books): a book goes there (before that book), a shelf before it. */
  const dropOn = (shelfId: string, beforeItem: string | null) => (event: DragEvent) => {
    if (!dragged) return;
    event.preventDefault();
    event.stopPropagation();
    setDragged(null);
    if (dragged.kind === "shelf") {
      if (dragged.id === shelfId) return;
      const ids = shelfIds.filter((id) => id !== dragged.id);
      return void attempt(() => moveShelf(dragged.id, ids.indexOf(shelfId)));
    }
    if (!booksInOrder || dragged.id === beforeItem) return;
    const target = shelves.find((s) => s.id === shelfId);
    const others = (target?.items ?? []).filter((i) => i.id !== dragged.id);
    const at = beforeItem ? others.findIndex((i) => i.id === beforeItem) : others.length;
    void attempt(() => library.move(communityId, dragged.id, shelfId, at < 0 ? others.length : at));
  };
  const shelfArrange = (shelfId: string): Arrange => {
    const at = shelfIds.indexOf(shelfId);
    return {
      up: at > 0 ? () => moveShelf(shelfId, at - 1) : undefined,
      down: at >= 0 && at < shelfIds.length - 1 ? () => moveShelf(shelfId, at + 1) : undefined,
      start: begin({ kind: "shelf", id: shelfId }),
      over: accept,
      drop: dropOn(shelfId, null),
    };
  };
  const bookArrange = (shelfId: string, item: ShelfItem, at: number, count: number): Arrange | null =>
    booksInOrder
      ? {
          up: at > 0 ? () => library.move(communityId, item.id, shelfId, at - 1) : undefined,
          down: at < count - 1 ? () => library.move(communityId, item.id, shelfId, at + 1) : undefined,
          start: begin({ kind: "book", id: item.id }),
          over: accept,
          drop: dropOn(shelfId, item.id),
        }
      : null;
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
          <option value="shelf">Shelf order</option>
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
          onDragOver={accept}
          onDrop={dropOn(shelf.id, null)}
          onDragEnd={() => setDragged(null)}
          className="flex flex-col gap-2"
        >
          <ShelfHeading communityId={communityId} shelf={shelf} arrange={shelfArrange(shelf.id)} />
          <ul className="flex flex-col gap-2">
            {shelf.items.map((item, at) => (
              <Book
                key={item.id}
                communityId={communityId}
                item={item}
                shelves={shelves}
                onOpen={() => void openBook(item)}
                arrange={bookArrange(shelf.id, item, at, shelf.items.length)}
              />
            ))}
          </ul>
        </section>
      ))}
    </section>
  );
}
