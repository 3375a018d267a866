/**
 * Margin notes on a lesson's passages: the service calls, the per-lesson note list (kept as an
 * explicit ordered list, since an object keyed by numeric ids would reorder them), the change
 * queue that sends each note's edits 400 ms after the last one, strictly one request after
 * another, the stored card offsets, and the layout of the cards beside the text.
 */
import { apiFetch, apiPath } from "../core/api";
import { storageGetJson, storageSet } from "../core/safe-storage";

export type NoteColor = "important" | "question" | "revisit" | "connection";
export const NOTE_COLORS: ReadonlyArray<{ color: NoteColor; label: string }> = [
  { color: "important", label: "Important" },
  { color: "question", label: "Question" },
  { color: "revisit", label: "Revisit" },
  { color: "connection", label: "Connection" },
];

export interface MarginNote {
  id: string;
  session_id?: string;
  namespace?: string;
  checkpoint_ref?: string;
  section_index: number;
  color: NoteColor;
  anchor_start: number;
  anchor_end: number;
  quote: string;
  note: string;
  asked: boolean;
  created_at?: string;
  updated_at?: string;
}

export type NoteChange = Partial<
  Pick<MarginNote, "color" | "note" | "asked" | "anchor_start" | "anchor_end" | "quote">
>;
export type NewNote = Pick<MarginNote, "section_index" | "color" | "anchor_start" | "anchor_end" | "quote"> & {
  note?: string;
  asked?: boolean;
};

export const PATCH_DELAY_MS = 400;
export const isTemporary = (id: string) => id.startsWith("temp-");

async function failure(response: Response, fallback: string): Promise<Error> {
  try {
    const body = (await response.json()) as { detail?: unknown };
    if (typeof body.detail === "string" && body.detail) return new Error(body.detail);
  } catch {
    // no readable detail
  }
  return new Error(fallback);
}

const normalise = (raw: Record<string, unknown>): MarginNote => ({
  ...(raw as unknown as MarginNote),
  id: String(raw.id),
});

export interface MarginNotesApi {
  load(): Promise<MarginNote[]>;
  create(note: NewNote): Promise<MarginNote>;
  update(id: string, change: NoteChange): Promise<void>;
  remove(id: string): Promise<void>;
}

export function marginNotesApi(pathId: string, checkpointId: string, namespace = "v4"): MarginNotesApi {
  const list = apiPath`/api/margin-notes/${namespace}/${pathId}/${checkpointId}`;
  return {
    async load() {
      const response = await apiFetch(list, { redirectOn401: false });
      if (!response.ok) throw await failure(response, "Failed to load margin notes");
      const body = (await response.json()) as unknown;
      const rows = Array.isArray(body)
        ? body
        : Array.isArray((body as { notes?: unknown })?.notes)
          ? (body as { notes: unknown[] }).notes
          : [];
      return rows.filter((r): r is Record<string, unknown> => !!r && typeof r === "object").map(normalise);
    },
    async create(note) {
      const response = await apiFetch(list, { method: "POST", json: note });
      if (!response.ok) throw await failure(response, "Failed to create margin note");
      return normalise((await response.json()) as Record<string, unknown>);
    },
    async update(id, change) {
      const response = await apiFetch(apiPath`/api/margin-notes/note/${id}`, { method: "PATCH", json: change });
      if (!response.ok) throw await failure(response, "Failed to update margin note");
    },
    async remove(id) {
      const response = await apiFetch(apiPath`/api/margin-notes/note/${id}`, { method: "DELETE" });
      if (!response.ok) throw await failure(response, "Failed to delete margin note");
    },
  };
}

/**
 * One lesson's notes. Changes show at once; what reaches the service goes through one chain, so
 * a later edit of a note never overtakes an earlier one.
 */
export class MarginNoteStore {
  private list: MarginNote[] = [];
  private pending = new Map<string, NoteChange>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private chain: Promise<boolean> = Promise.resolve(true);
  private counter = 0;
  private listeners = new Set<() => void>();

  constructor(
    private readonly api: MarginNotesApi,
    private readonly log: (message: string) => void = () => undefined,
  ) {}

  notes(): readonly MarginNote[] {
    return this.list;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(next: MarginNote[]) {
    this.list = next;
    for (const l of this.listeners) l();
  }

  async load(): Promise<void> {
    try {
      this.set(await this.api.load());
    } catch {
      this.set([]);
    }
  }

  /** Adds the note at once under a temporary id; the service's copy replaces it, or it goes. */
  async create(note: NewNote): Promise<MarginNote | null> {
    const temp: MarginNote = { id: `temp-${++this.counter}`, note: "", asked: false, ...note };
    this.set([...this.list, temp]);
    try {
      const made = await this.api.create(note);
      const change = this.pending.get(temp.id);
      this.pending.delete(temp.id);
      const merged = { ...made, ...change };
      this.set(this.list.map((n) => (n.id === temp.id ? merged : n)));
      if (change) this.queue(made.id, change);
      return merged;
    } catch {
      this.set(this.list.filter((n) => n.id !== temp.id));
      return null;
    }
  }

  update(id: string, change: NoteChange): void {
    this.set(this.list.map((n) => (n.id === id ? { ...n, ...change } : n)));
    this.queue(id, change);
  }

  private queue(id: string, change: NoteChange) {
    this.pending.set(id, { ...this.pending.get(id), ...change });
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.flush(), PATCH_DELAY_MS);
  }

  /** Sends every pending change now, one after another; false when any failed. */
  flush(): Promise<boolean> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const batch = [...this.pending].filter(([id]) => !isTemporary(id));
    for (const [id] of batch) this.pending.delete(id);
    this.chain = this.chain.then(async () => {
      let ok = true;
      for (const [id, change] of batch) {
        try {
          await this.api.update(id, change);
        } catch (error) {
          ok = false;
          this.log(`margin note ${id}: ${error instanceof Error ? error.message : String(error)}`);
        }
      }
      return ok;
    });
    return this.chain;
  }

  /** An explicit save: the change, then everything pending at once. False for a note not yet made. */
  async save(id: string, change: NoteChange): Promise<boolean> {
    if (isTemporary(id)) {
      this.update(id, change);
      return false;
    }
    this.update(id, change);
    return this.flush();
  }

  async remove(id: string): Promise<void> {
    this.set(this.list.filter((n) => n.id !== id));
    this.pending.delete(id);
    if (isTemporary(id)) return;
    try {
      await this.api.remove(id);
    } catch (error) {
      this.log(`margin note ${id}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
}

// Card offsets, kept per note across lessons and visits.

export const OFFSETS_KEY = "orrivale.margin-note-offsets";
export const OFFSETS_KEPT = 200;

export interface CardOffset {
  dy: number;
  side: "left" | "right";
}

interface StoredOffset extends CardOffset {
  /** Write order: JSON objects put numeric keys first whatever order they were written in. */
  at?: number;
}

/** The stored offsets, oldest first, invalid entries left out. */
export function readOffsets(raw: unknown = storageGetJson(OFFSETS_KEY)): Array<[string, StoredOffset]> {
  const out: Array<[string, StoredOffset]> = [];
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [id, value] of Object.entries(raw as Record<string, unknown>)) {
    const v = value as Partial<StoredOffset> | null;
    if (v && typeof v.dy === "number" && Number.isFinite(v.dy) && (v.side === "left" || v.side === "right")) {
      out.push([id, { dy: v.dy, side: v.side, at: typeof v.at === "number" && Number.isFinite(v.at) ? v.at : 0 }]);
    }
  }
  // A stable sort: entries without a write order keep the order they were read in, before the rest.
  return out.sort((a, b) => (a[1].at ?? 0) - (b[1].at ?? 0));
}

/** The table with one note's offset set (or removed), keeping the newest 200. */
export function withOffset(raw: unknown, id: string, offset: CardOffset | null): Record<string, StoredOffset> {
  const held = readOffsets(raw).filter(([k]) => k !== id);
  const last = held.reduce((m, [, v]) => Math.max(m, v.at ?? 0), 0);
  if (offset) held.push([id, { dy: offset.dy, side: offset.side, at: last + 1 }]);
  return Object.fromEntries(held.slice(-OFFSETS_KEPT));
}

export function writeOffset(id: string, offset: CardOffset | null): void {
  storageSet(OFFSETS_KEY, JSON.stringify(withOffset(storageGetJson(OFFSETS_KEY), id, offset)));
}

export function offsetOf(id: string): CardOffset | undefined {
  return readOffsets().find(([k]) => k === id)?.[1];
}

// Where the cards go.

export const CARD_GAP = 12;
export const CARD_UNMEASURED = 96;

export interface CardInput {
  id: string;
  /** The highlight's top relative to the beat. */
  anchorTop: number;
  height?: number;
  offset?: CardOffset;
}

export interface CardPlace {
  id: string;
  side: "left" | "right";
  top: number;
  /** Drawn with a curve to its highlight. */
  leader: boolean;
}

export function layoutCards(cards: readonly CardInput[], dragging: string | null = null): CardPlace[] {
  const wanted = cards
    .map((c) => ({ c, top: Math.max(0, c.anchorTop + (c.offset?.dy ?? 0)) }))
    .sort((a, b) => a.top - b.top);
  const next = { left: -Infinity, right: -Infinity };
  const count = { left: 0, right: 0 };
  return wanted.map(({ c, top }) => {
    let side = c.offset?.side;
    if (!side) {
      const left = Math.max(top, next.left);
      const right = Math.max(top, next.right);
      side = left < right ? "left" : right < left ? "right" : count.left <= count.right ? "left" : "right";
    }
    const placed = c.id === dragging ? top : Math.max(top, next[side]);
    next[side] = placed + (c.height ?? CARD_UNMEASURED) + CARD_GAP;
    count[side] += 1;
    return { id: c.id, side, top: placed, leader: c.id === dragging || Math.abs(placed - c.anchorTop) > 24 };
  });
}

/** A card moves only once the pointer has gone this far, so a click stays a click. */
export const DRAG_START_PX = 4;
const DRAG_LIMIT_PX = 800;

/**
 * A dragged card's offset from its highlight: null until the pointer has moved 4 px; then the
 * held offset plus the movement, kept between the page's top (never above it) or 800 px up, and
 * 800 px down.
 */
export function dragOffset(heldDy: number, moved: number, anchorTop: number): number | null {
  if (Math.abs(moved) < DRAG_START_PX) return null;
  const low = Math.max(-anchorTop, -DRAG_LIMIT_PX);
  return Math.min(DRAG_LIMIT_PX, Math.max(low, heldDy + moved));
}

/** Where a stored note shows now: at its offsets while they still hold its words, else at the first match. */
export function reanchor(
  text: string,
  note: Pick<MarginNote, "anchor_start" | "anchor_end" | "quote">,
): [number, number] | null {
  if (!note.quote) return null;
  if (text.slice(note.anchor_start, note.anchor_end) === note.quote) return [note.anchor_start, note.anchor_end];
  const at = text.indexOf(note.quote);
  return at < 0 ? null : [at, at + note.quote.length];
}
