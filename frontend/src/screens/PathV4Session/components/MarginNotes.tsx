import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import { textWalk, unwrap, wrap } from "../../../lib/reading/anchoring";
import { readSelection, type ObservedSelection } from "../../../lib/reading/selection-observer";
import {
  MarginNoteStore,
  NOTE_COLORS,
  dragOffset,
  layoutCards,
  marginNotesApi,
  offsetOf,
  reanchor,
  writeOffset,
  type MarginNote,
  type NoteColor,
} from "../../../lib/paths/margin-notes";
import { useMediaQuery } from "../../../lib/shared/media-query";
import { usePathChatStore } from "../../../lib/paths/chat-store";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";

const MARK = "lp-mn-hl";
const WIDE = "(min-width: 1280px)";

export function useMarginNoteStore(pathId: string, checkpointId: string): MarginNoteStore {
  const store = useMemo(
    () => new MarginNoteStore(marginNotesApi(pathId, checkpointId), (m) => console.warn(m)),
    [pathId, checkpointId],
  );
  useEffect(() => {
    void store.load();
    return () => void store.flush();
  }, [store]);
  return store;
}

interface Picked {
  beatEl: HTMLElement;
  sectionIndex: number;
  selection: ObservedSelection;
}

function annotatableBeat(node: Node | null): HTMLElement | null {
  const el = node instanceof HTMLElement ? node : node?.parentElement;
  return el?.closest<HTMLElement>("[data-annotatable]") ?? null;
}

/** Paints each note of the shown scene as marks over its beat's text. */
function paint(root: HTMLElement, notes: readonly MarginNote[], active: string | null) {
  for (const beatEl of Array.from(root.querySelectorAll<HTMLElement>("[data-annotatable]"))) {
    unwrap(beatEl, MARK);
    const index = Number(beatEl.dataset.sectionIndex);
    const walk = textWalk(beatEl);
    const placed = notes
      .filter((n) => n.section_index === index)
      .map((n) => ({ n, range: reanchor(walk.text, n) }))
      .filter((p): p is { n: MarginNote; range: [number, number] } => p.range !== null)
      .sort((a, b) => b.range[0] - a.range[0]);
    for (const { n, range } of placed) {
      wrap(walk.segments, range[0], range[1], () => {
        const mark = document.createElement("mark");
        mark.className = cn(MARK, `mn-${n.color}`, n.id === active && "active");
        mark.dataset.noteId = n.id;
        return mark;
      });
    }
  }
}

/**
 * Margin notes over the shown scene: highlights painted into the beats' text, the tray over a
 * selection or a highlight, the editor sheet on narrow screens and the cards in the margins on
 * wide ones.
 */
export function MarginNotesLayer({
  store,
  sceneRef,
  sceneKey,
  onAsk,
  chatOpen,
}: {
  store: MarginNoteStore;
  sceneRef: RefObject<HTMLElement | null>;
  sceneKey: string;
  onAsk: (quote: string, note: string | null, beatId: string) => void;
  chatOpen: boolean;
}) {
  const notes = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.notes(),
  );
  const wide = useMediaQuery(WIDE);
  const touch = useMediaQuery("(hover: none)");
  const [picked, setPicked] = useState<Picked | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [trayAt, setTrayAt] = useState<{ x: number; y: number } | null>(null);
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const tray = useRef<HTMLDivElement>(null);
  const [, relayout] = useState(0);

  // Painted after every render of the scene; taken off before the next, so React finds its own nodes.
  useLayoutEffect(() => {
    const root = sceneRef.current;
    if (!root) return;
    paint(root, notes, active);
    return () => {
      for (const beatEl of Array.from(root.querySelectorAll<HTMLElement>("[data-annotatable]"))) unwrap(beatEl, MARK);
    };
  });

  useEffect(() => {
    setPicked(null);
    setActive(null);
    setTrayAt(null);
  }, [sceneKey]);

  // A selection inside an annotatable beat opens the tray over it.
  useEffect(() => {
    const root = sceneRef.current;
    if (!root) return;
    let frame = 0;
    const check = () => {
      frame = 0;
      const sel = document.getSelection();
      const beatEl = sel && sel.rangeCount > 0 ? annotatableBeat(sel.getRangeAt(0).commonAncestorContainer) : null;
      if (!beatEl || !root.contains(beatEl)) return;
      const selection = readSelection(beatEl);
      if (!selection) return;
      setPicked({ beatEl, sectionIndex: Number(beatEl.dataset.sectionIndex), selection });
      setActive(null);
      setTrayAt({ x: selection.rect.centerX, y: selection.rect.top });
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    document.addEventListener("selectionchange", schedule);
    document.addEventListener("pointerup", schedule);
    return () => {
      document.removeEventListener("selectionchange", schedule);
      document.removeEventListener("pointerup", schedule);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [sceneRef, sceneKey]);

  // A click on a highlight opens the tray for its note; a press elsewhere clears the tray.
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      const target = e.target as HTMLElement | null;
      const mark = target?.closest<HTMLElement>(`mark.${MARK}`);
      if (mark?.dataset.noteId) {
        const box = mark.getBoundingClientRect();
        setActive(mark.dataset.noteId);
        setPicked(null);
        setTrayAt({ x: box.left + box.width / 2, y: box.top });
        return;
      }
      if (target?.closest("[data-margin-note-ui]")) return;
      setPicked(null);
      setActive(null);
      setTrayAt(null);
    };
    let timer = 0;
    const onScroll = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setTrayAt(null), 150);
    };
    document.addEventListener("pointerdown", onDown);
    window.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      document.removeEventListener("pointerdown", onDown);
      window.removeEventListener("scroll", onScroll);
      window.clearTimeout(timer);
    };
  }, []);

  const activeNote = notes.find((n) => n.id === active) ?? null;
  const beatIdOf = (sectionIndex: number) =>
    sceneRef.current?.querySelector<HTMLElement>(`[data-section-index="${sectionIndex}"]`)?.dataset.beatId ?? "";

  const start = async (color: NoteColor, extra: { asked?: boolean } = {}): Promise<MarginNote | null> => {
    if (!picked) return null;
    const { selection, sectionIndex } = picked;
    setError(null);
    const made = await store.create({
      section_index: sectionIndex,
      color,
      anchor_start: selection.start,
      anchor_end: selection.end,
      quote: selection.quote,
      ...extra,
    });
    if (!made) setError("Couldn’t start your note. Try again.");
    document.getSelection()?.removeAllRanges();
    setPicked(null);
    setTrayAt(null);
    return made;
  };

  const openEditor = (n: MarginNote) => {
    setEditing(n.id);
    setDraft(n.note);
    setTrayAt(null);
  };

  const save = async () => {
    if (!editing) return;
    setSaving(true);
    const ok = await store.save(editing, { note: draft });
    setSaving(false);
    if (ok) setEditing(null);
    else setError("Couldn’t save your note. Try again.");
  };

  const editingNote = notes.find((n) => n.id === editing) ?? null;
  const carded = wide && !chatOpen;
  // The path's ask pill makes room while a note is edited, or a highlight's toolbar is up on a
  // touch screen.
  const trayShown = !!trayAt && !!(picked || activeNote);
  const coversPill = editing !== null || (touch && trayShown);
  useEffect(() => {
    usePathChatStore.getState().setMarginUi(coversPill);
    return () => usePathChatStore.getState().setMarginUi(false);
  }, [coversPill]);

  return (
    <>
      {trayShown && (
        <div
          ref={tray}
          role="toolbar"
          aria-label="Highlight"
          data-margin-note-ui
          data-component="MarginNoteTray"
          className="fixed z-40 flex -translate-x-1/2 -translate-y-full items-center gap-1 rounded-lg border border-(--color-divider-subtle) bg-(--color-background-primary) p-1 shadow-md"
          style={{ left: Math.min(Math.max(trayAt.x, 120), window.innerWidth - 120), top: Math.max(trayAt.y - 8, 56) }}
        >
          {NOTE_COLORS.map(({ color, label }) => (
            <button
              key={color}
              type="button"
              aria-label={activeNote ? `Change highlight to ${label}` : `Highlight as ${label}`}
              title={label}
              className={cn(
                "size-7 rounded-full border-2 border-transparent",
                `mn-swatch-${color}`,
                activeNote?.color === color && "border-(--color-text-primary)",
              )}
              onClick={() => {
                if (activeNote) store.update(activeNote.id, { color });
                else void start(color);
              }}
            />
          ))}
          <Button
            size="xs"
            variant="ghost"
            onClick={async () => {
              if (activeNote) return openEditor(activeNote);
              const made = await start("important");
              if (made) openEditor(made);
            }}
          >
            Note
          </Button>
          <Button
            size="xs"
            variant="ghost"
            onClick={async () => {
              if (activeNote) {
                store.update(activeNote.id, { asked: true });
                onAsk(activeNote.quote, activeNote.note || null, beatIdOf(activeNote.section_index));
                setTrayAt(null);
                return;
              }
              if (!picked) return;
              const quote = picked.selection.quote;
              const beatId = picked.beatEl.dataset.beatId ?? "";
              onAsk(quote, null, beatId);
              await start("question", { asked: true });
            }}
          >
            Ask
          </Button>
          {activeNote && (
            <Button
              size="xs"
              variant="ghost"
              aria-label="Delete highlight"
              onClick={() => {
                void store.remove(activeNote.id);
                setActive(null);
                setTrayAt(null);
              }}
            >
              Delete
            </Button>
          )}
        </div>
      )}
      {editingNote && !carded && (
        <div
          role="dialog"
          aria-label="Your note"
          data-margin-note-ui
          data-component="MarginNoteEditor"
          className="fixed inset-x-0 bottom-0 z-40 flex flex-col gap-2 border-t border-(--color-divider-subtle) bg-(--color-background-primary) p-4 shadow-lg"
        >
          <h2 className="type-label-md">Your note</h2>
          <blockquote className="type-body-sm italic">{editingNote.quote}</blockquote>
          <textarea
            aria-label="Note"
            placeholder="Add your note…"
            value={draft}
            autoFocus
            rows={3}
            className="w-full rounded-md border border-(--color-divider-subtle) bg-transparent p-2"
            onChange={(e) => {
              setDraft(e.target.value);
              store.update(editingNote.id, { note: e.target.value });
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
                e.preventDefault();
                void save();
              }
            }}
          />
          <div className="flex justify-end gap-2">
            <Button size="sm" variant="ghost" onClick={() => setEditing(null)}>
              Cancel
            </Button>
            <Button size="sm" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving…" : "Save note"}
            </Button>
          </div>
        </div>
      )}
      {carded && (
        <MarginCards
          notes={notes}
          sceneRef={sceneRef}
          editing={editing}
          draft={draft}
          onDraft={(text) => {
            setDraft(text);
            if (editing) store.update(editing, { note: text });
          }}
          onEdit={openEditor}
          onDelete={(n) => void store.remove(n.id)}
          onAsk={(n) => {
            store.update(n.id, { asked: true });
            onAsk(n.quote, n.note || null, beatIdOf(n.section_index));
          }}
          onMoved={() => relayout((x) => x + 1)}
        />
      )}
      {error && (
        <p
          role="alert"
          className="type-body-sm fixed bottom-4 left-1/2 z-40 -translate-x-1/2 rounded-md bg-(--color-background-inverse) px-3 py-2 text-(--color-text-inverse)"
        >
          {error}
        </p>
      )}
    </>
  );
}

const LABEL: Record<NoteColor, string> = {
  important: "Important",
  question: "Question",
  revisit: "Revisit",
  connection: "Connection",
};

function MarginCards({
  notes,
  sceneRef,
  editing,
  draft,
  onDraft,
  onEdit,
  onDelete,
  onAsk,
  onMoved,
}: {
  notes: readonly MarginNote[];
  sceneRef: RefObject<HTMLElement | null>;
  editing: string | null;
  draft: string;
  onDraft: (text: string) => void;
  onEdit: (n: MarginNote) => void;
  onDelete: (n: MarginNote) => void;
  onAsk: (n: MarginNote) => void;
  onMoved: () => void;
}) {
  const [tops, setTops] = useState<Record<string, number>>({});
  const [edges, setEdges] = useState<Record<string, { left: number; right: number }>>({});
  const [width, setWidth] = useState(0);
  const heights = useRef<Record<string, number>>({});
  // The card being dragged: where the pointer started, the offset it held, and where it is now.
  const [drag, setDrag] = useState<{ id: string; startY: number; heldDy: number; dy: number | null } | null>(null);
  const endedDrag = useRef<string | null>(null);
  // The side a card sits on before it was ever moved: where the last layout put it.
  const lastSides = useRef<Record<string, "left" | "right">>({});
  const sideOf = (id: string): "left" | "right" => lastSides.current[id] ?? "left";
  const shown = notes.filter((n) => n.note || n.asked || n.id === editing);
  // Measured after every render (marks move when the text reflows); set only when a top changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const root = sceneRef.current;
    if (!root) return;
    const box = root.getBoundingClientRect();
    const next: Record<string, number> = {};
    const sides: Record<string, { left: number; right: number }> = {};
    for (const n of shown) {
      const mark = root.querySelector<HTMLElement>(`mark.${MARK}[data-note-id="${CSS.escape(n.id)}"]`);
      if (!mark) continue;
      const at = mark.getBoundingClientRect();
      next[n.id] = at.top - box.top;
      sides[n.id] = { left: at.left - box.left, right: at.right - box.left };
    }
    if (JSON.stringify(next) !== JSON.stringify(tops)) setTops(next);
    if (JSON.stringify(sides) !== JSON.stringify(edges)) setEdges(sides);
    if (Math.round(box.width) !== width) setWidth(Math.round(box.width));
  });
  const places = layoutCards(
    shown
      .filter((n) => n.id in tops)
      .map((n) => {
        const held = offsetOf(n.id);
        const offset = drag?.id === n.id && drag.dy !== null ? { dy: drag.dy, side: held?.side ?? sideOf(n.id) } : held;
        return { id: n.id, anchorTop: tops[n.id]!, height: heights.current[n.id], offset };
      }),
    drag?.dy !== null ? (drag?.id ?? null) : null,
  );
  for (const p of places) lastSides.current[p.id] = p.side;
  return (
    <>
      {places.map((p) =>
        p.leader && edges[p.id] ? (
          <MarginNoteLeader
            key={`leader-${p.id}`}
            side={p.side}
            cardTop={p.top}
            anchorTop={tops[p.id]!}
            anchorX={p.side === "left" ? edges[p.id]!.left : edges[p.id]!.right}
            sceneWidth={width}
          />
        ) : null,
      )}
      {places.map((p) => {
        const n = shown.find((x) => x.id === p.id)!;
        return (
          <article
            key={n.id}
            data-margin-note-ui
            data-component="MarginNoteCard"
            data-side={p.side}
            tabIndex={0}
            aria-label={`${LABEL[n.color]} note`}
            ref={(el) => {
              if (el) heights.current[n.id] = el.offsetHeight;
            }}
            onKeyDown={(e) => {
              if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
              if ((e.target as HTMLElement).tagName === "TEXTAREA") return;
              e.preventDefault();
              const held = offsetOf(n.id);
              const dy = Math.max(-800, Math.min(800, (held?.dy ?? 0) + (e.key === "ArrowUp" ? -12 : 12)));
              writeOffset(n.id, { dy, side: p.side });
              onMoved();
            }}
            onDoubleClick={() => {
              writeOffset(n.id, null);
              onMoved();
            }}
            onPointerDown={(e) => {
              if (e.button !== 0 || (e.target as HTMLElement).tagName === "TEXTAREA") return;
              // A press on a card starts no text selection (a selection would open the highlighter).
              e.preventDefault();
              setDrag({ id: n.id, startY: e.clientY, heldDy: offsetOf(n.id)?.dy ?? 0, dy: null });
            }}
            onPointerMove={(e) => {
              if (drag?.id !== n.id) return;
              const dy = dragOffset(drag.heldDy, e.clientY - drag.startY, tops[n.id] ?? 0);
              if (dy === null && drag.dy === null) return;
              if (drag.dy === null) e.currentTarget.setPointerCapture(e.pointerId);
              setDrag({ ...drag, dy: dy ?? drag.heldDy });
            }}
            onPointerUp={() => {
              if (drag?.id !== n.id) return;
              if (drag.dy !== null) {
                writeOffset(n.id, { dy: drag.dy, side: p.side });
                endedDrag.current = n.id;
                onMoved();
              }
              setDrag(null);
            }}
            onPointerCancel={() => setDrag(null)}
            onClickCapture={(e) => {
              // The click that ends a drag does not open the card.
              if (endedDrag.current !== n.id) return;
              endedDrag.current = null;
              e.preventDefault();
              e.stopPropagation();
            }}
            data-dragging={drag?.id === n.id && drag.dy !== null ? "true" : undefined}
            className={cn(
              "absolute w-52 touch-none rounded-lg border select-none border-(--color-divider-subtle) bg-(--color-background-primary) p-2 shadow-sm",
              p.side === "left" ? "-left-60" : "-right-60",
            )}
            style={{ top: p.top }}
          >
            <p className="type-label-sm">{LABEL[n.color]}</p>
            <p className="type-body-sm line-clamp-2 italic">{n.quote}</p>
            {n.id === editing ? (
              <>
                <textarea
                  aria-label="Note"
                  value={draft}
                  onChange={(e) => onDraft(e.target.value)}
                  rows={3}
                  className="w-full rounded-md border p-1"
                />
                <div className="flex gap-1">
                  <Button size="xs" variant="ghost" onClick={() => onDelete(n)}>
                    Delete this note
                  </Button>
                  <Button size="xs" variant="ghost" onClick={() => onAsk(n)}>
                    Ask
                  </Button>
                </div>
              </>
            ) : (
              <button type="button" className="type-body-sm w-full text-left" onClick={() => onEdit(n)}>
                {n.note || "Add your note…"}
              </button>
            )}
            {n.asked && <p className="type-label-sm text-(--color-text-secondary)">Asked Pelloch</p>}
          </article>
        );
      })}
    </>
  );
}

/** The curve from a card to its highlight, drawn while it is dragged or sits away from it. */
function MarginNoteLeader({
  side,
  cardTop,
  anchorTop,
  anchorX,
  sceneWidth,
}: {
  side: "left" | "right";
  cardTop: number;
  anchorTop: number;
  anchorX: number;
  sceneWidth: number;
}) {
  // Cards sit 240 px outside the text and are 208 px wide: their inner edge is 32 px out.
  const cardX = side === "left" ? -32 : sceneWidth + 32;
  const from = { x: cardX, y: cardTop + 16 };
  const to = { x: anchorX, y: anchorTop + 10 };
  const left = Math.min(from.x, to.x);
  const top = Math.min(from.y, to.y) - 2;
  const w = Math.max(1, Math.abs(to.x - from.x));
  const h = Math.max(4, Math.abs(to.y - from.y) + 4);
  const a = { x: from.x - left, y: from.y - top };
  const b = { x: to.x - left, y: to.y - top };
  const mid = (a.x + b.x) / 2;
  return (
    <svg
      data-component="MarginNoteLeader"
      aria-hidden="true"
      className="pointer-events-none absolute overflow-visible"
      style={{ left, top, width: w, height: h }}
    >
      <path
        d={`M ${a.x} ${a.y} C ${mid} ${a.y}, ${mid} ${b.y}, ${b.x} ${b.y}`}
        fill="none"
        stroke="var(--color-text-secondary)"
        strokeWidth={1.25}
        strokeDasharray="3 3"
      />
    </svg>
  );
}
