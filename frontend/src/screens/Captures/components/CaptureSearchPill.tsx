import { useEffect, useMemo, useRef, useState } from "react";
import { searchCaptures } from "../../../lib/captures/client";
import { captureTitle } from "../../../lib/captures/display";
import type { Capture } from "../../../lib/captures/records";
import {
  SEARCH_ROW_LIMIT,
  SEMANTIC_DEBOUNCE_MS,
  SEMANTIC_MIN_CHARS,
  SEMANTIC_TIMEOUT_MS,
  searchRows,
  textMatches,
} from "../../../lib/captures/search";
import { TextInput } from "../../../ui/fields/TextInput";

interface Semantic {
  query: string;
  status: "idle" | "searching" | "done" | "error";
  results: Capture[];
  abstained: boolean;
}

const IDLE: Semantic = { query: "", status: "idle", results: [], abstained: false };

/** Search over the bookmarks: text matches at once, the service's matches after a pause. */
export function CaptureSearchPill({ captures, onOpen }: { captures: Capture[]; onOpen: (capture: Capture) => void }) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const [semantic, setSemantic] = useState<Semantic>(IDLE);
  const [attempt, setAttempt] = useState(0);
  const [active, setActive] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const trimmed = query.trim();

  useEffect(() => {
    if (trimmed.length < SEMANTIC_MIN_CHARS) {
      setSemantic(IDLE);
      return;
    }
    setSemantic({ query: trimmed, status: "searching", results: [], abstained: false });
    const controller = new AbortController();
    const timer = window.setTimeout(() => {
      const timeout = window.setTimeout(
        () => controller.abort(new DOMException("timed out", "TimeoutError")),
        SEMANTIC_TIMEOUT_MS,
      );
      searchCaptures(trimmed, { limit: SEARCH_ROW_LIMIT, signal: controller.signal })
        .then((answer) => setSemantic({ query: trimmed, status: "done", ...answer }))
        .catch(() => {
          if (controller.signal.aborted && controller.signal.reason?.name !== "TimeoutError") return;
          setSemantic({ query: trimmed, status: "error", results: [], abstained: false });
        })
        .finally(() => window.clearTimeout(timeout));
    }, SEMANTIC_DEBOUNCE_MS);
    return () => {
      window.clearTimeout(timer);
      controller.abort();
    };
  }, [trimmed, attempt]);

  const rows = useMemo(() => {
    const text = textMatches(captures, trimmed);
    return searchRows(semantic.query === trimmed ? semantic.results : [], text, captures);
  }, [captures, trimmed, semantic]);

  // The active row follows its bookmark; a new query starts at the first.
  useEffect(() => setActive(null), [trimmed]);
  const activeIndex = Math.max(
    0,
    rows.findIndex((r) => r.capture.id === active),
  );

  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", onDown);
    return () => window.removeEventListener("pointerdown", onDown);
  }, [open]);

  const choose = (capture: Capture) => {
    onOpen(capture);
    setQuery("");
    setOpen(false);
  };
  const searching = semantic.status === "searching";
  let message: string | null = null;
  if (trimmed) {
    if (searching && rows.length === 0) message = "Searching your bookmarks…";
    else if (semantic.status === "error")
      message = rows.length ? "Full search is unavailable. Showing text matches. " : "Search couldn’t finish. ";
    else if (rows.length === 0 && !searching) message = `Nothing in your bookmarks matches “${trimmed}”`;
    else if (semantic.abstained && rows.length) message = "No strong matches - showing text matches";
  }
  const listId = "capture-search-rows";
  return (
    <div ref={root} data-component="CaptureSearchPill" className="relative">
      <TextInput
        leading="magnifying-glass"
        value={query}
        placeholder="Search your bookmarks"
        aria-label="Search your bookmarks"
        role="combobox"
        aria-expanded={open && !!trimmed}
        aria-controls={listId}
        aria-activedescendant={rows.length && open ? `capture-search-${rows[activeIndex]!.capture.id}` : undefined}
        affordanceId="captures.search"
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            setQuery("");
            setOpen(false);
          } else if ((e.key === "ArrowDown" || e.key === "ArrowUp") && rows.length) {
            e.preventDefault();
            const step = e.key === "ArrowDown" ? 1 : -1;
            setActive(rows[(activeIndex + step + rows.length) % rows.length]!.capture.id);
          } else if (e.key === "Enter" && rows[activeIndex]) {
            e.preventDefault();
            choose(rows[activeIndex]!.capture);
          }
        }}
      />
      {open && trimmed && (
        <div className="absolute z-20 mt-1 w-full rounded-md border border-(--color-border-default) bg-(--color-surface-floating) p-1 shadow-md">
          {message && (
            <p
              role="status"
              data-part="search-message"
              className="type-body-xs px-2 py-1 text-(--color-text-secondary)"
            >
              {message}
              {semantic.status === "error" && !rows.length && (
                <button type="button" className="underline" onClick={() => setAttempt((n) => n + 1)}>
                  Try again
                </button>
              )}
            </p>
          )}
          <ul id={listId} role="listbox" aria-label="Matching bookmarks">
            {rows.map((row, i) => (
              <li
                key={row.capture.id}
                id={`capture-search-${row.capture.id}`}
                role="option"
                aria-selected={i === activeIndex}
                data-capture-id={row.capture.id}
                onPointerDown={(e) => e.preventDefault()}
                onClick={() => choose(row.capture)}
                className={`type-body-sm cursor-pointer truncate rounded-sm px-2 py-1 ${i === activeIndex ? "bg-(--color-surface-sunken)" : ""}`}
              >
                {captureTitle(row.capture)}
                {row.outdated && <span className="type-body-xs ml-2 text-(--color-text-tertiary)">outdated</span>}
              </li>
            ))}
          </ul>
          {searching && rows.length > 0 && (
            <p className="type-body-xs px-2 py-1 text-(--color-text-secondary)">Searching your bookmarks…</p>
          )}
        </div>
      )}
    </div>
  );
}
