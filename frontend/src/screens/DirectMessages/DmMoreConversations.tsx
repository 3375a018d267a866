import { useEffect } from "react";
import { dmPagingStore, ensureDmConversations, loadMoreDmConversations } from "../../lib/dm";

/** "Show more" under a list of conversations: the next page by offset, while one may exist. */
export function DmMoreConversations() {
  const { hasMore, loadingMore, moreError } = dmPagingStore();
  useEffect(() => {
    void ensureDmConversations();
  }, []);
  return (
    <>
      {hasMore && (
        <button
          type="button"
          disabled={loadingMore}
          onClick={() => void loadMoreDmConversations()}
          className="type-label-md self-center underline"
        >
          {loadingMore ? "Loading…" : "Show more"}
        </button>
      )}
      {moreError && <p role="alert">{moreError}</p>}
    </>
  );
}
