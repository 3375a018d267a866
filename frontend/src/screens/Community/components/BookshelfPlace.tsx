import { lazy, Suspense } from "react";
import { useSearchParams } from "react-router-dom";
import { GroupLibrary } from "./GroupLibrary";

// The reader's code loads with the first document opened, not with the group page.
const ReaderView = lazy(() => import("../../Reader/Reader").then((m) => ({ default: m.ReaderView })));

/**
 * A document read with the group, embedded in its page. The reader stays mounted from one
 * document to the next, so its answers for an earlier document must be, and are, dropped by it.
 */
export function GroupReader(props: {
  communityId: string;
  docId: string;
  noteId?: string | null;
  onBack: () => void;
  backLabel: string;
}) {
  return (
    <div data-component="GroupReader" className="flex min-h-0 min-w-0 flex-1 flex-col overflow-y-auto">
      <Suspense fallback={<p className="type-body-sm p-3">Opening the book</p>}>
        <ReaderView
          docId={props.docId}
          communityId={props.communityId}
          noteId={props.noteId ?? null}
          embedded
          onBack={props.onBack}
          backLabel={props.backLabel}
        />
      </Suspense>
    </div>
  );
}

/** The bookshelf of a group: its library, or with `read` in the address that document in the reader. */
export function BookshelfPlace({ communityId }: { communityId: string }) {
  const [search, setSearch] = useSearchParams();
  const read = search.get("read");
  if (!read) return <GroupLibrary communityId={communityId} />;
  const back = () =>
    setSearch((before) => {
      const next = new URLSearchParams(before);
      next.delete("read");
      next.delete("note");
      return next;
    });
  return (
    <GroupReader
      communityId={communityId}
      docId={read}
      noteId={search.get("note")}
      onBack={back}
      backLabel="Bookshelf"
    />
  );
}
