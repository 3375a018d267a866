/**
 * "Search this group": the field in the group's header and its results under seven filters.
 * "All" asks the service for messages and matches the loaded members and channels; "People"
 * and "Channels" filter those lists; the other four browse the group's things by kind, an
 * older page at a time. Only the newest search's answer is shown.
 */
import { useEffect, useRef, useState } from "react";
import { profileHref } from "../../../lib/profile/profile";
import { Link } from "react-router-dom";
import type { Channel } from "../../../lib/channels";
import {
  BROWSE_KINDS,
  browseCommunity,
  emptyText,
  highlightRuns,
  memberName,
  nameMatches,
  readSearchPage,
  RECENT_MEDIA,
  SEARCH_FAILED,
  SEARCH_FILTERS,
  SEARCH_LIMIT,
  searchCommunity,
  type Member,
  type SearchFilter,
  type SearchHit,
} from "../../../lib/communities";
import { encodePathSegment } from "../../../lib/core/api-path";
import { Button } from "../../../ui/Button";
import { TextInput } from "../../../ui/fields/TextInput";

function Marked({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlightRuns(text, query).map((run, i) =>
        run.match ? (
          <mark key={i} className="rounded-sm bg-(--color-state-warning-subtle) text-inherit">
            {run.text}
          </mark>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </>
  );
}

interface Results {
  hits: SearchHit[];
  before: string | null;
}

export function GroupSearch({
  groupId,
  members,
  channelList,
}: {
  groupId: string;
  members: readonly Member[];
  channelList: readonly Channel[];
}) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState<SearchFilter>("All");
  const [results, setResults] = useState<Results | null>(null);
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const ticket = useRef(0);
  const base = `/social/${encodePathSegment(groupId)}`;
  const kind = BROWSE_KINDS[filter];
  const q = query.trim();

  // The service's part: messages for "All" with a query, the recent media for "All" without
  // one, and a kind's first page for the browsing filters.
  useEffect(() => {
    if (!open || filter === "People" || filter === "Channels") {
      ticket.current++;
      setBusy(false);
      setFailed(false);
      return;
    }
    const mine = ++ticket.current;
    setFailed(false);
    setBusy(true);
    const timer = setTimeout(() => {
      const ask =
        filter === "All" && q
          ? searchCommunity(groupId, q, SEARCH_LIMIT)
          : browseCommunity(groupId, {
              kind: kind ?? "media",
              q: filter === "All" ? undefined : q || undefined,
              limit: filter === "All" ? RECENT_MEDIA : 24,
            });
      ask.then(
        (answer) => {
          if (mine !== ticket.current) return;
          const page = readSearchPage(answer);
          setResults(filter === "All" && !q ? { hits: page.hits.slice(0, RECENT_MEDIA), before: null } : page);
          setBusy(false);
        },
        (error: unknown) => {
          if (mine !== ticket.current) return;
          console.warn("[Groups] Search failed:", error);
          setFailed(true);
          setResults(null);
          setBusy(false);
        },
      );
    }, 200);
    return () => clearTimeout(timer);
  }, [open, filter, q, groupId, kind]);

  const older = async () => {
    if (!kind || !results?.before) return;
    const mine = ++ticket.current;
    try {
      const page = readSearchPage(
        await browseCommunity(groupId, { kind, q: q || undefined, limit: 24, before: results.before }),
      );
      if (mine === ticket.current) setResults({ hits: [...results.hits, ...page.hits], before: page.before });
    } catch {
      if (mine === ticket.current) setFailed(true);
    }
  };

  const people =
    filter === "All" || filter === "People"
      ? members.filter(
          (m) =>
            (m.status === "active" || m.status === undefined) &&
            (filter === "People" || q) &&
            nameMatches([memberName(m), m.user?.username], q),
        )
      : [];
  const rooms =
    filter === "All" || filter === "Channels"
      ? channelList.filter((c) => (filter === "Channels" || q) && nameMatches([c.name], q))
      : [];
  const hits = filter === "People" || filter === "Channels" ? [] : (results?.hits ?? []);
  const placeOf = (hit: SearchHit) => channelList.find((c) => c.id === hit.channel_id);
  const nothing = !busy && !failed && people.length === 0 && rooms.length === 0 && hits.length === 0;

  return (
    <div data-component="GroupSearch" className="relative min-w-40 flex-1 sm:max-w-xs">
      <TextInput
        type="search"
        aria-label="Search this group"
        placeholder="Search this group"
        value={query}
        onFocus={() => setOpen(true)}
        onChange={(e) => (setQuery(e.target.value), setOpen(true))}
        onKeyDown={(e) => {
          if (e.key === "Escape") setOpen(false);
        }}
      />
      {open && (
        <div
          role="region"
          aria-label="Search results"
          className="absolute top-full right-0 z-40 mt-1 flex max-h-[70vh] w-[min(28rem,92vw)] flex-col gap-2 overflow-y-auto rounded-lg border border-(--color-border-subtle) bg-(--color-surface-floating) p-3 shadow-lg"
        >
          <div className="flex items-center justify-between gap-2">
            <div role="group" aria-label="Filters" className="flex flex-wrap gap-1">
              {SEARCH_FILTERS.map((f) => (
                <button
                  key={f}
                  type="button"
                  aria-pressed={f === filter}
                  onClick={() => setFilter(f)}
                  className="type-label-sm rounded-full border border-(--color-border-subtle) px-2 py-0.5 aria-pressed:bg-(--color-background-tertiary)"
                >
                  {f}
                </button>
              ))}
            </div>
            <Button size="xs" variant="ghost" onClick={() => setOpen(false)}>
              Close
            </Button>
          </div>
          {failed && (
            <div role="alert">
              <p className="type-label-md">{SEARCH_FAILED.title}</p>
              <p className="type-body-sm text-(--color-text-secondary)">{SEARCH_FAILED.detail}</p>
            </div>
          )}
          {filter === "All" && !q && hits.length > 0 && <h3 className="type-label-md">Recent Media</h3>}
          {people.length > 0 && (
            <ul aria-label="People" className="flex flex-col">
              {people.map((m) => (
                <li key={m.user_id}>
                  <Link
                    to={profileHref({ username: m.user?.username, id: m.user_id })}
                    className="type-body-sm block py-1"
                  >
                    <Marked text={memberName(m)} query={q} />
                  </Link>
                </li>
              ))}
            </ul>
          )}
          {rooms.length > 0 && (
            <ul aria-label="Channels" className="flex flex-col">
              {rooms.map((c) => (
                <li key={c.id}>
                  <Link to={`${base}?channel=${encodeURIComponent(c.id)}`} className="type-body-sm block py-1">
                    #<Marked text={c.name} query={q} />
                  </Link>
                </li>
              ))}
            </ul>
          )}
          {hits.length > 0 && (
            <ul aria-label="Messages" className="flex flex-col divide-y divide-(--color-divider-subtle)">
              {hits.map((hit) => {
                const place = placeOf(hit);
                const href = `${base}?${place ? `channel=${encodeURIComponent(place.id)}&` : ""}message=${encodeURIComponent(hit.message_id)}`;
                return (
                  <li key={hit.id} data-hit-id={hit.id}>
                    <Link to={href} onClick={() => setOpen(false)} className="type-body-sm flex flex-col py-1">
                      <span className="type-label-sm text-(--color-text-secondary)">
                        {place ? `#${place.name}` : "Chat"}
                      </span>
                      <span className="line-clamp-3">
                        <Marked text={hit.text} query={q} />
                      </span>
                    </Link>
                  </li>
                );
              })}
            </ul>
          )}
          {busy && hits.length === 0 && (
            <p role="status" className="type-body-sm text-(--color-text-secondary)">
              Searching…
            </p>
          )}
          {nothing && <p className="type-body-sm text-(--color-text-secondary)">{emptyText(filter, q)}</p>}
          {kind && results?.before && (
            <Button size="xs" variant="secondary" onClick={() => void older()}>
              Show older
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
