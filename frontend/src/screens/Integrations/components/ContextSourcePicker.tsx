/**
 * Choosing the files and pages of one connected account to keep searchable: a search (asked
 * 300 ms after typing stops, at once when cleared), folders to step into, more by cursor, and
 * "Keep searchable" per item. Only the newest request's answer is shown.
 */
import { useEffect, useRef, useState } from "react";
import {
  browseAccount,
  PICKER_SEARCH_MS,
  PICKER_TEXTS,
  type BrowseItem,
} from "../../../lib/integrations/context-sources";
import { Button } from "../../../ui/Button";
import { TextInput } from "../../../ui/fields/TextInput";

export interface ContextSourcePickerProps {
  accountId: string;
  /** The remote ids already kept. */
  kept: ReadonlySet<string>;
  busy: boolean;
  onKeep: (remoteId: string) => void;
}

interface Listing {
  items: BrowseItem[];
  cursor: string | null;
}

export function ContextSourcePicker({ accountId, kept, busy, onKeep }: ContextSourcePickerProps) {
  const [typed, setTyped] = useState("");
  const [query, setQuery] = useState("");
  const [folder, setFolder] = useState<BrowseItem | null>(null);
  const [listing, setListing] = useState<Listing | null>(null);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const latest = useRef(0);

  useEffect(() => {
    if (typed.trim() === "") {
      setQuery("");
      return;
    }
    const timer = window.setTimeout(() => setQuery(typed.trim()), PICKER_SEARCH_MS);
    return () => window.clearTimeout(timer);
  }, [typed]);

  const load = async (cursor: string | null, signal?: AbortSignal) => {
    const ticket = ++latest.current;
    setLoading(true);
    setFailed(false);
    try {
      const page = await browseAccount(accountId, { parent: folder?.remote_id ?? null, query, cursor }, signal);
      if (ticket !== latest.current) return;
      setListing((before) => ({
        items: cursor && before ? [...before.items, ...page.items] : page.items,
        cursor: page.cursor,
      }));
    } catch {
      if (ticket === latest.current && !signal?.aborted) setFailed(true);
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  };

  useEffect(() => {
    const abort = new AbortController();
    setListing(null);
    void load(null, abort.signal);
    return () => abort.abort();
    // `load` reads the current folder and query, which are the dependencies.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accountId, folder, query, attempt]);

  return (
    <div
      data-component="ContextSourcePicker"
      className="flex flex-col gap-2 rounded-lg border border-(--color-border-subtle) p-3"
    >
      <TextInput
        type="search"
        leading="magnifying-glass"
        aria-label="Find a file or page"
        placeholder="Find a file or page"
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
      />
      {folder && (
        <Button size="xs" variant="ghost" className="self-start" onClick={() => setFolder(null)}>
          Back to all files
        </Button>
      )}
      {failed && (
        <div role="alert" className="flex flex-wrap items-center gap-2">
          <span className="type-body-sm">{PICKER_TEXTS.failed}</span>
          <Button size="xs" variant="secondary" onClick={() => setAttempt((n) => n + 1)}>
            Try again
          </Button>
        </div>
      )}
      {listing && listing.items.length === 0 && !loading && !failed && (
        <p className="type-body-sm text-(--color-text-secondary)">{PICKER_TEXTS.empty}</p>
      )}
      {listing && listing.items.length > 0 && (
        <ul className="flex flex-col" aria-label={folder ? folder.title : "Files and pages"}>
          {listing.items.map((item) => {
            const selected = kept.has(item.remote_id);
            return (
              <li key={item.remote_id} data-item={item.remote_id} className="flex items-center gap-2 py-1.5">
                {item.folder ? (
                  <button
                    type="button"
                    className="type-body-md min-w-0 flex-1 truncate text-left underline-offset-2 hover:underline"
                    onClick={() => setFolder(item)}
                  >
                    {item.title}
                  </button>
                ) : (
                  <span className="type-body-md min-w-0 flex-1 truncate">{item.title}</span>
                )}
                <Button
                  size="xs"
                  variant={selected ? "ghost" : "secondary"}
                  disabled={selected || busy}
                  aria-label={selected ? `Selected: ${item.title}` : `Keep searchable: ${item.title}`}
                  onClick={() => onKeep(item.remote_id)}
                >
                  {selected ? "Selected" : "Keep searchable"}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      {loading && (
        <p role="status" className="type-body-sm text-(--color-text-secondary)">
          {PICKER_TEXTS.loading}
        </p>
      )}
      {listing?.cursor && !loading && (
        <Button size="xs" variant="ghost" className="self-start" onClick={() => void load(listing.cursor)}>
          Load more
        </Button>
      )}
      <p className="type-body-xs text-(--color-text-tertiary)">{PICKER_TEXTS.note}</p>
    </div>
  );
}
