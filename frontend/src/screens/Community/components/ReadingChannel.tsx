import { useEffect, useState } from "react";
import type { Channel } from "../../../lib/channels";
import { channels } from "../../../lib/channels";
import {
  addLinkProblem,
  chooseReading,
  chosenReading,
  displayTitle,
  library,
  OPEN_READING_FAILED,
  UNREADABLE,
  type ShelfItem,
} from "../../../lib/library";
import { Button } from "../../../ui/Button";
import { GroupReader } from "./BookshelfPlace";

const EMPTY: never[] = [];
const field =
  "type-body-sm min-w-0 flex-1 rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-1.5 text-(--color-text-primary)";

/**
 * A reading channel: the reading everyone in the group has in front of them, in the group's
 * reader, or (with none chosen, or while picking another) the choice of a book from the
 * bookshelf or a new link.
 */
export function ReadingChannel({ communityId, channel }: { communityId: string; channel: Channel }) {
  const chosen = chosenReading(channel.content);
  const [picking, setPicking] = useState(false);
  const [link, setLink] = useState("");
  const [opening, setOpening] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const shelves = library.store((s) => s.shelves[communityId]) ?? EMPTY;
  const loading = library.store((s) => s.loading[communityId]) ?? false;
  const choosing = !chosen || picking;
  useEffect(() => {
    if (choosing) void library.load(communityId);
  }, [communityId, choosing]);
  // Another member's choice arrives with the channel list: it ends this member's picking too.
  useEffect(() => setPicking(false), [chosen?.docId]);

  const pick = async (itemId: string, title: string) => {
    setOpening(title);
    setProblem(null);
    try {
      let docId: string;
      try {
        docId = await library.open(communityId, itemId);
      } catch {
        throw new Error(OPEN_READING_FAILED);
      }
      await chooseReading(communityId, channel.id, { itemId, docId, title });
      await channels.loadList(communityId, { force: true });
      setPicking(false);
    } catch (e) {
      setProblem(e instanceof Error && e.message ? e.message : OPEN_READING_FAILED);
    } finally {
      setOpening(null);
    }
  };
  const addAndRead = async () => {
    setProblem(null);
    let itemId: string | null;
    try {
      itemId = await library.addLink(communityId, link, null);
    } catch (e) {
      setProblem(addLinkProblem(e));
      return;
    }
    setLink("");
    if (!itemId) return setProblem(UNREADABLE);
    const item = library.store
      .getState()
      .shelves[communityId]?.flatMap((s) => s.items)
      .find((i) => i.id === itemId);
    setOpening(item ? displayTitle(item) : link);
    try {
      const docId = await library.open(communityId, itemId);
      await chooseReading(communityId, channel.id, { itemId, docId, title: item ? displayTitle(item) : "" });
      await channels.loadList(communityId, { force: true });
      setPicking(false);
    } catch {
      setProblem(UNREADABLE);
    } finally {
      setOpening(null);
    }
  };

  if (!choosing)
    return (
      <GroupReader
        communityId={communityId}
        docId={chosen.docId}
        onBack={() => setPicking(true)}
        backLabel="Pick another reading"
      />
    );
  const books: ShelfItem[] = shelves.flatMap((s) => s.items);
  return (
    <section
      data-component="ReadingChannel"
      aria-labelledby="reading-channel-title"
      className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4"
    >
      <div className="flex flex-col gap-1">
        <h2 id="reading-channel-title" className="type-heading-sm">
          Read something together
        </h2>
        <p className="type-body-sm text-(--color-text-secondary)">
          Pick a reading from the bookshelf, or add a link. Everyone in the group reads it here, notes in the margin.
        </p>
      </div>
      <form
        className="flex flex-wrap items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          if (link.trim() && !opening) void addAndRead();
        }}
      >
        <label className="type-label-sm flex min-w-0 flex-1 flex-col gap-1">
          Link to read
          <input value={link} onChange={(e) => setLink(e.target.value)} placeholder="Paste a link" className={field} />
        </label>
        <Button type="submit" disabled={!link.trim() || !!opening}>
          Add the link and read it
        </Button>
      </form>
      {opening && (
        <p role="status" className="type-body-sm">
          Opening {opening}
        </p>
      )}
      {problem && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {problem}
        </p>
      )}
      <div className="flex flex-col gap-2">
        <h3 className="type-label-md">On the bookshelf</h3>
        {loading && books.length === 0 ? (
          <p className="type-body-sm">Opening the bookshelf</p>
        ) : books.length === 0 ? (
          <p className="type-body-sm text-(--color-text-secondary)">Nothing to read on the bookshelf yet.</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {books.map((item) => (
              <li key={item.id}>
                <button
                  type="button"
                  disabled={!!opening}
                  onClick={() => void pick(item.id, displayTitle(item))}
                  className="type-body-sm text-left underline-offset-2 hover:underline"
                >
                  {displayTitle(item)}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}
