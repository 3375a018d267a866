import { lazy, Suspense } from "react";
import { useSearchParams } from "react-router-dom";
import { GroupLibrary } from "./GroupLibrary";

// The reader's code loads with the first book opened, not with the group page.
const ReaderView = lazy(() => import("../../Reader/Reader").then((m) => ({ default: m.ReaderView })));

/**
 * The bookshelf of a group: its library, or with `read` in the address the document open in the
 * reader (read with this group, back to the library). The reader stays mounted from one document
 * to the next, so its answers for an earlier document must be, and are, dropped by the reader.
 */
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
    <div data-component="BookshelfReader" className="flex min-h-0 min-w-0 flex-1 flex-col overflow-y-auto">
      <Suspense fallback={<p className="type-body-sm p-3">Opening the book</p>}>
        <ReaderView
          docId={read}
          communityId={communityId}
          noteId={search.get("note")}
          embedded
          onBack={back}
          backLabel="Bookshelf"
        />
      </Suspense>
    </div>
  );
}
