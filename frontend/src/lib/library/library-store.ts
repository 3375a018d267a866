/**
 * The libraries of the groups, one entry per group: loaded from the service, changed locally at
 * once (rename, remove, add), and read again when a member's change is told over the socket. A
 * load that ran while a change of this page was in flight, or that overlapped one, is discarded
 * and made again once the changes settled, so it never undoes what the page just did.
 */
import { apiPath } from "../core/api";
import type { RealtimeFrame } from "../core/realtime-source";
import { communityRequest, failureMessage } from "../communities/request";
import { createStore } from "../stores/factory";
import { libraryLink, pdfProblem, readLibrary, type Shelf, type ShelfItem } from "./shelf-rules";

export const ADD_FAILED = "This book could not be added.";
export const RENAME_FAILED = "The name could not be saved. Try again.";
export const SHELF_FAILED = "This shelf could not be created. Try again.";
export const OPEN_FAILED = "This book could not be opened. Try again.";
export const ORDER_FAILED = "The new order could not be saved. Try again.";

const shelfPath = (communityId: string) => `/api/communities/${apiPath`${communityId}`}/shelf`;

export interface LibraryClient {
  load(communityId: string): Promise<Shelf[]>;
  addLink(communityId: string, url: string, shelfId: string | null): Promise<unknown>;
  addPdf(communityId: string, file: File, shelfId: string | null): Promise<unknown>;
  rename(communityId: string, itemId: string, title: string): Promise<unknown>;
  remove(communityId: string, itemId: string): Promise<unknown>;
  addShelf(communityId: string, name: string): Promise<unknown>;
  renameShelf(communityId: string, shelfId: string, name: string): Promise<unknown>;
  removeShelf(communityId: string, shelfId: string): Promise<unknown>;
  move(communityId: string, itemId: string, shelfId: string, position?: number): Promise<unknown>;
  orderShelves(communityId: string, shelfIds: string[]): Promise<unknown>;
  open(communityId: string, itemId: string): Promise<string>;
}

export const libraryClient: LibraryClient = {
  // A read of its own (a signal keeps the API client from joining it to a read under way): the
  // read after a change must not take the answer of one that began before the change.
  load: async (id) => readLibrary(await communityRequest(shelfPath(id), { signal: new AbortController().signal })),
  addLink: (id, url, shelfId) => communityRequest(shelfPath(id), { method: "POST", json: { url, shelf_id: shelfId } }),
  addPdf: (id, file, shelfId) => {
    const body = new FormData();
    if (shelfId) body.set("shelf_id", shelfId);
    body.set("file", file, file.name);
    return communityRequest(`${shelfPath(id)}/upload`, { method: "POST", body });
  },
  rename: (id, itemId, title) =>
    communityRequest(`${shelfPath(id)}/${apiPath`${itemId}`}`, { method: "PATCH", json: { title } }),
  remove: (id, itemId) => communityRequest(`${shelfPath(id)}/${apiPath`${itemId}`}`, { method: "DELETE" }),
  addShelf: (id, name) => communityRequest(`${shelfPath(id)}/shelves`, { method: "POST", json: { name } }),
  renameShelf: (id, shelfId, name) =>
    communityRequest(`${shelfPath(id)}/shelves/${apiPath`${shelfId}`}`, { method: "PATCH", json: { name } }),
  removeShelf: (id, shelfId) =>
    communityRequest(`${shelfPath(id)}/shelves/${apiPath`${shelfId}`}`, { method: "DELETE" }),
  move: (id, itemId, shelfId, position) =>
    communityRequest(`${shelfPath(id)}/${apiPath`${itemId}`}/move`, {
      method: "POST",
      json: position === undefined ? { shelf_id: shelfId } : { shelf_id: shelfId, position },
    }),
  orderShelves: (id, shelfIds) =>
    communityRequest(`${shelfPath(id)}/shelves/order`, { method: "PUT", json: { shelf_ids: shelfIds } }),
  open: async (id, itemId) => {
    const answer = await communityRequest<{ doc_id?: unknown }>(`${shelfPath(id)}/${apiPath`${itemId}`}/open`, {
      method: "POST",
    });
    if (typeof answer?.doc_id !== "string" || !answer.doc_id) throw new Error(OPEN_FAILED);
    return answer.doc_id;
  },
};

/** The shelves with one book taken out and put back at `position` (the end when not given) of `shelfId`. */
export function moveItem(shelves: Shelf[], itemId: string, shelfId: string, position?: number): Shelf[] {
  const item = shelves.flatMap((x) => x.items).find((i) => i.id === itemId);
  if (!item || !shelves.some((x) => x.id === shelfId)) return shelves;
  return shelves.map((x) => {
    const items = x.items.filter((i) => i.id !== itemId);
    if (x.id !== shelfId) return items.length === x.items.length ? x : { ...x, items };
    const at = position === undefined ? items.length : Math.max(0, Math.min(position, items.length));
    items.splice(at, 0, { ...item, shelf_id: shelfId });
    return { ...x, items };
  });
}

/** The shelves in the order of `shelfIds`; shelves it does not name keep their turn after them. */
export function orderShelves(shelves: Shelf[], shelfIds: readonly string[]): Shelf[] {
  const rank = new Map(shelfIds.map((id, i) => [id, i]));
  return shelves
    .map((shelf, i) => ({ shelf, key: rank.get(shelf.id) ?? shelfIds.length + i }))
    .sort((a, b) => a.key - b.key)
    .map(({ shelf }, position) => ({ ...shelf, position }));
}

export interface LibraryState {
  shelves: Record<string, Shelf[]>;
  loading: Record<string, boolean>;
  error: Record<string, string | null>;
}

export function createLibrary(client: LibraryClient = libraryClient) {
  const store = createStore<LibraryState>(() => ({ shelves: {}, loading: {}, error: {} }));
  /** Per group: changes in flight, changes begun so far, and whether a load waits for them. */
  const changes = new Map<string, { inFlight: number; begun: number; reloadAfter: boolean }>();
  const changesOf = (id: string) => {
    let c = changes.get(id);
    if (!c) changes.set(id, (c = { inFlight: 0, begun: 0, reloadAfter: false }));
    return c;
  };
  const set = (id: string, update: (shelves: Shelf[]) => Shelf[]) =>
    store.setState((s) => ({ shelves: { ...s.shelves, [id]: update(s.shelves[id] ?? []) } }));

  const loadSeq = new Map<string, number>();

  async function load(communityId: string): Promise<void> {
    const c = changesOf(communityId);
    if (c.inFlight > 0) {
      c.reloadAfter = true;
      return;
    }
    const begunBefore = c.begun;
    const seq = (loadSeq.get(communityId) ?? 0) + 1;
    loadSeq.set(communityId, seq);
    store.setState((s) => ({ loading: { ...s.loading, [communityId]: true } }));
    try {
      const shelves = await client.load(communityId);
      // A change began while this read ran: its answer may predate the change, so read again.
      if (c.begun !== begunBefore || c.inFlight > 0) {
        if (c.inFlight > 0) c.reloadAfter = true;
        else void load(communityId);
        return;
      }
      set(communityId, () => shelves);
      store.setState((s) => ({ error: { ...s.error, [communityId]: null } }));
    } catch (error) {
      store.setState((s) => ({
        error: { ...s.error, [communityId]: failureMessage(error, "The library could not be loaded.") },
      }));
    } finally {
      if (loadSeq.get(communityId) === seq)
        store.setState((s) => ({ loading: { ...s.loading, [communityId]: false } }));
    }
  }

  /** Applies a change locally, sends it, and reads the library again once every change settled. */
  async function change(
    communityId: string,
    local: (shelves: Shelf[]) => Shelf[],
    send: () => Promise<unknown>,
    failure: string,
    { restore = false }: { restore?: boolean } = {},
  ) {
    const c = changesOf(communityId);
    c.inFlight += 1;
    c.begun += 1;
    const before = store.getState().shelves[communityId] ?? [];
    set(communityId, local);
    const after = store.getState().shelves[communityId];
    let failed: unknown = null;
    try {
      await send();
    } catch (error) {
      failed = error;
      c.reloadAfter = true;
      // Put the old order back, unless something changed the library since: then that stands.
      if (restore && store.getState().shelves[communityId] === after) set(communityId, () => before);
    } finally {
      c.inFlight -= 1;
    }
    if (c.inFlight === 0 && c.reloadAfter) {
      c.reloadAfter = false;
      void load(communityId);
    }
    if (failed) throw new Error(failure, { cause: failed });
  }

  const mapItems = (shelves: Shelf[], f: (items: ShelfItem[]) => ShelfItem[]) =>
    shelves.map((s) => ({ ...s, items: f(s.items) }));

  return {
    store,
    load,
    rename: (communityId: string, itemId: string, title: string) =>
      change(
        communityId,
        (shelves) => mapItems(shelves, (items) => items.map((i) => (i.id === itemId ? { ...i, title } : i))),
        () => client.rename(communityId, itemId, title),
        RENAME_FAILED,
      ),
    remove: (communityId: string, itemId: string) =>
      change(
        communityId,
        (shelves) => mapItems(shelves, (items) => items.filter((i) => i.id !== itemId)),
        () => client.remove(communityId, itemId),
        "This book could not be removed. Try again.",
      ),
    renameShelf: (communityId: string, shelfId: string, name: string) =>
      change(
        communityId,
        (shelves) => shelves.map((x) => (x.id === shelfId ? { ...x, name } : x)),
        () => client.renameShelf(communityId, shelfId, name),
        "The shelf's name could not be saved. Try again.",
      ),
    removeShelf: (communityId: string, shelfId: string) =>
      change(
        communityId,
        (shelves) => shelves.filter((x) => x.id !== shelfId),
        () => client.removeShelf(communityId, shelfId),
        "This shelf could not be deleted. Try again.",
      ),
    /**
     * Moves a book to `position` among the other books of a shelf (its own or another), or to the
     * end; a refused move puts the books back where they were if nothing moved since.
     */
    move: (communityId: string, itemId: string, shelfId: string, position?: number) =>
      change(
        communityId,
        (shelves) => moveItem(shelves, itemId, shelfId, position),
        () => client.move(communityId, itemId, shelfId, position),
        "This book could not be moved. Try again.",
        { restore: true },
      ),
    /** Puts the shelves in the order of `shelfIds`; a refused order is undone as a refused move is. */
    orderShelves: (communityId: string, shelfIds: string[]) =>
      change(
        communityId,
        (shelves) => orderShelves(shelves, shelfIds),
        () => client.orderShelves(communityId, shelfIds),
        ORDER_FAILED,
        { restore: true },
      ),
    /** The reader document of a book (the service converts it on first opening). */
    async open(communityId: string, itemId: string): Promise<string> {
      try {
        return await client.open(communityId, itemId);
      } catch {
        throw new Error(OPEN_FAILED);
      }
    },
    /**
     * Adds a pasted link; a link that is not https (or http on loopback) is refused here. The new
     * book's id, when the service named it.
     */
    async addLink(communityId: string, raw: string, shelfId: string | null): Promise<string | null> {
      const url = libraryLink(raw);
      if (!url) throw new Error("Paste a link that starts with https://.");
      let made: unknown = null;
      await change(
        communityId,
        (s) => s,
        async () => (made = await client.addLink(communityId, url, shelfId)),
        ADD_FAILED,
      );
      await load(communityId);
      const id = (made as { id?: unknown } | null)?.id;
      return typeof id === "string" && id ? id : null;
    },
    /** Uploads a PDF; one too big or of another kind is refused before any request. */
    async addPdf(communityId: string, file: File, shelfId: string | null): Promise<void> {
      const problem = pdfProblem(file);
      if (problem) throw new Error(problem);
      await change(
        communityId,
        (s) => s,
        () => client.addPdf(communityId, file, shelfId),
        ADD_FAILED,
      );
      await load(communityId);
    },
    async addShelf(communityId: string, name: string): Promise<void> {
      await change(
        communityId,
        (s) => s,
        () => client.addShelf(communityId, name),
        SHELF_FAILED,
      );
      await load(communityId);
    },
    applyFrame(frame: RealtimeFrame): void {
      if (frame.type !== "community.shelf.updated" || typeof frame.community_id !== "string") return;
      if (store.getState().shelves[frame.community_id]) void load(frame.community_id);
    },
  };
}

export type Library = ReturnType<typeof createLibrary>;
