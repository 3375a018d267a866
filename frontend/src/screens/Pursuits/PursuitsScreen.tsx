import { useRef, useState, type MouseEvent } from "react";
import { Link } from "react-router-dom";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { deleteWork } from "../../lib/layout/work-rows";
import { noteCoverPress } from "../../lib/paths/cover-flight";
import { pathListStore } from "../../lib/paths/stores";
import type { LibraryEntry } from "../../lib/pursuits/cards";
import { deletePursuit } from "../../lib/pursuits/client";
import { hyphenated } from "../../lib/pursuits/hyphenate";
import { useMediaQuery } from "../../lib/shared/media-query";
import { pursuitsStore } from "../../lib/stores/navigation-lists";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/icons/Icon";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { Spinner } from "../../ui/Spinner";
import { useLibrary } from "./useLibrary";

const PAGE = 12;
const PHONE_QUERY = `(max-width: ${MOBILE_BELOW_PX - 0.02}px)`;

/** The progress of the next step as a ring. */
function ProgressRing({ percent }: { percent: number }) {
  const r = 14;
  const length = 2 * Math.PI * r;
  return (
    <svg width="36" height="36" viewBox="0 0 36 36" aria-hidden className="shrink-0">
      <circle cx="18" cy="18" r={r} fill="none" stroke="var(--color-divider-subtle)" strokeWidth="4" />
      <circle
        cx="18"
        cy="18"
        r={r}
        fill="none"
        stroke="var(--color-button-primary-bg)"
        strokeWidth="4"
        strokeDasharray={`${(percent / 100) * length} ${length}`}
        transform="rotate(-90 18 18)"
      />
    </svg>
  );
}

function OrrivaleCard({ entry, onDelete }: { entry: LibraryEntry; onDelete: () => void }) {
  const { card } = entry;
  const kind = entry.kind === "pursuit" ? "pursuit" : "path";
  const coverRef = useRef<HTMLDivElement>(null);
  // A path opened from its card has the card's cover fly to the path's own (the edition spread).
  const notePress = (event: MouseEvent) => {
    if (kind !== "path" || !coverRef.current) return;
    if (!(event.target instanceof Element) || !event.target.closest("a")) return;
    noteCoverPress(card.id, coverRef.current, card.coverImageUrl);
  };
  return (
    <li
      data-component="OrrivaleCard"
      data-library-key={entry.key}
      onClickCapture={notePress}
      className="relative flex flex-col overflow-hidden rounded-2xl border border-(--color-divider-subtle) bg-(--color-surface-base)"
    >
      <div
        ref={coverRef}
        aria-hidden
        className="h-24 bg-(--color-background-secondary) bg-cover bg-center"
        style={card.coverImageUrl ? { backgroundImage: `url("${card.coverImageUrl}")` } : undefined}
      />
      <div className="flex flex-1 flex-col gap-1 p-4">
        <h2 className="type-heading-sm">
          <Link
            to={card.to}
            data-affordance-id={card.affordanceId}
            data-affordance-action="click"
            className="hover:underline"
          >
            {card.title}
          </Link>
        </h2>
        {card.subtitle && <p className="type-body-sm text-(--color-text-secondary)">{card.subtitle}</p>}
        <Link
          to={card.nextTo}
          data-part="next-step"
          className="mt-auto flex items-center gap-3 rounded-xl p-2 hover:bg-(--color-scrim-5)"
        >
          <ProgressRing percent={card.progress} />
          <span className="min-w-0 flex-1">
            <span data-part="eyebrow" className="type-body-xs block text-(--color-text-secondary)">
              {card.nextEyebrow}
            </span>
            <span data-part="next-label" lang="en" className="type-body-md block [hyphens:manual]">
              {hyphenated(card.nextLabel)}
            </span>
          </span>
        </Link>
      </div>
      <button
        type="button"
        aria-label={`Delete this ${kind}`}
        title={`Delete this ${kind}`}
        data-affordance-id={`${card.affordanceId}-delete`}
        data-affordance-action="click"
        onClick={onDelete}
        className="absolute top-2 right-2 rounded-full bg-(--color-surface-base) p-1.5 hover:bg-(--color-background-secondary)"
      >
        <Icon name="trash" size={16} />
      </button>
    </li>
  );
}

function OrrivaleShelfRow({ entry }: { entry: LibraryEntry }) {
  const { card } = entry;
  return (
    <li data-component="OrrivaleShelfRow" data-library-key={entry.key}>
      <Link to={card.nextTo} className="flex items-center gap-3 rounded-xl p-2 hover:bg-(--color-scrim-5)">
        <ProgressRing percent={card.progress} />
        <span className="min-w-0 flex-1">
          <span className="type-body-md block truncate">{card.title}</span>
          <span data-part="eyebrow" className="type-body-xs block text-(--color-text-secondary)">
            {card.nextEyebrow}
          </span>
        </span>
      </Link>
    </li>
  );
}

function deleteCopy(entry: LibraryEntry) {
  const title = `“${entry.card.title}”`;
  return entry.kind === "path"
    ? {
        title: "Delete this path",
        body: `${title} leaves Pursuits, along with every lesson written for it. You can’t open it again.`,
        confirm: "Delete this path",
        failure: "Couldn't delete this path. Try again.",
      }
    : {
        title: "Delete this pursuit",
        body: `${title} leaves your shelf: the way you charted, what you kept, and the lessons it raised. You can’t open it again.`,
        confirm: "Delete pursuit",
        failure: "Couldn't delete this pursuit. Try again.",
      };
}

/** The user's pursuits and learning paths, newest first, with the way to start another. */
export function PursuitsScreen() {
  const { entries, loading, error, retry } = useLibrary();
  const phone = useMediaQuery(PHONE_QUERY);
  const [shown, setShown] = useState(PAGE);
  const [deleting, setDeleting] = useState<LibraryEntry | null>(null);
  const copy = deleting ? deleteCopy(deleting) : null;

  const remove = async () => {
    const entry = deleting!;
    if (entry.kind === "pursuit") {
      await deletePursuit(entry.id);
      pursuitsStore.remove((p) => p.id === entry.id, entry.id);
    } else {
      await deleteWork({ kind: "path", id: entry.id });
      pathListStore.remove((p) => p.id === entry.id, entry.id);
    }
  };

  const start = (
    <Link
      to="/pursuits/new"
      data-affordance-id="pursuits-start"
      data-affordance-action="click"
      className="type-body-md inline-flex items-center gap-1.5 rounded-full bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
    >
      <Icon name="plus" size={16} />
      Start a pursuit
    </Link>
  );

  let body;
  if (error && entries.length === 0) {
    body = (
      <div role="alert" className="flex flex-col items-start gap-2">
        <p className="type-heading-sm">Some of your work couldn't load</p>
        <p className="type-body-md text-(--color-text-secondary)">
          Your saved work is still here. Try again to see everything.
        </p>
        <Button variant="secondary" onClick={retry}>
          Try again
        </Button>
      </div>
    );
  } else if (loading && entries.length === 0) {
    body = (
      <div className="flex items-center gap-2">
        <Spinner label="Loading pursuits" />
        <span className="type-body-md">Loading pursuits</span>
      </div>
    );
  } else if (entries.length === 0) {
    body = (
      <div className="flex flex-col items-start gap-3">
        <p className="type-body-md">Something you want to understand or make happen? Start with Pelloch.</p>
        {start}
      </div>
    );
  } else {
    const list = entries.slice(0, shown);
    body = (
      <>
        {error && (
          <div role="alert" className="mb-4 flex flex-wrap items-center gap-2">
            <p className="type-body-sm">
              <strong>Some of your work couldn't load</strong> Your saved work is still here. Try again to see
              everything.
            </p>
            <Button variant="secondary" size="sm" onClick={retry}>
              Try again
            </Button>
          </div>
        )}
        {phone ? (
          <ul className="flex flex-col gap-1" aria-label="Your pursuits and paths">
            {list.map((entry) => (
              <OrrivaleShelfRow key={entry.key} entry={entry} />
            ))}
          </ul>
        ) : (
          <ul
            className="grid gap-4 [grid-template-columns:repeat(auto-fill,minmax(240px,1fr))]"
            aria-label="Your pursuits and paths"
          >
            {list.map((entry) => (
              <OrrivaleCard key={entry.key} entry={entry} onDelete={() => setDeleting(entry)} />
            ))}
          </ul>
        )}
        {entries.length > shown && (
          <Button variant="secondary" className="mt-4" onClick={() => setShown((n) => n + PAGE)}>
            Show more
          </Button>
        )}
      </>
    );
  }

  return (
    <main data-component="Pursuits" data-screen="Pursuits" className="mx-auto w-full max-w-5xl px-4 py-6">
      <header className="mb-6 flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 className="type-heading-page">Pursuits</h1>
          <p className="type-body-md text-(--color-text-secondary)">What you're learning and working toward</p>
        </div>
        {entries.length > 0 && start}
      </header>
      {body}
      <ConfirmDialog
        open={!!deleting}
        onClose={() => setDeleting(null)}
        id="library-delete"
        title={copy?.title ?? ""}
        body={copy?.body}
        confirmLabel={copy?.confirm}
        failureMessage={copy?.failure}
        onConfirm={async () => {
          try {
            await remove();
          } catch {
            return false;
          }
        }}
      />
    </main>
  );
}

export default PursuitsScreen;
