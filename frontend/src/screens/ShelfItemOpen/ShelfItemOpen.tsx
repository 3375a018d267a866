/**
 * A link to one book of a group's library, "/social/<group>/shelf/<item>" with an optional
 * `note`: the book is opened once (the service names its reading document) and the group's
 * bookshelf takes the place of this address with the book in its reader, at that note. A book
 * that does not open leaves for the group's page.
 */
import { useEffect, useRef } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { bookshelfHref, library } from "../../lib/library";

export function ShelfItemOpen() {
  const { communityId = "", itemId = "" } = useParams();
  const [search] = useSearchParams();
  const note = search.get("note");
  const navigate = useNavigate();
  // One opening per book, however often the effect runs.
  const asked = useRef<string | null>(null);
  useEffect(() => {
    const key = `${communityId}/${itemId}`;
    if (asked.current === key) return;
    asked.current = key;
    const group = `/social/${encodePathSegment(communityId)}`;
    library.open(communityId, itemId).then(
      (docId) => navigate(bookshelfHref(communityId, { read: docId, note }), { replace: true }),
      () => navigate(group, { replace: true }),
    );
  }, [communityId, itemId, note, navigate]);
  return (
    <div data-component="ShelfItemOpen" data-screen="ShelfItemOpen" className="p-6">
      <p role="status" className="type-body-sm">
        Opening the book
      </p>
    </div>
  );
}

export default ShelfItemOpen;
