/**
 * The coach's lists of a group (rules, offers, banners, lend calls, lends, moments): shown at once
 * from the user's cache, then loaded. Each reload is numbered and only the newest one's answer is
 * applied, so a late reply to an older reload never replaces a newer list.
 */

export const COACH_LISTS = ["rules", "offers", "banners", "lends", "lend_moments", "lend_calls"] as const;
export type CoachListName = (typeof COACH_LISTS)[number];

export const COACH_CACHE_KIND = "coach";
export const COACH_CACHE_ENTRIES = 120;
export const COACH_CACHE_MAX_CHARS = 60_000;

export interface ListCache {
  read(key: string): unknown[] | null;
  write(key: string, list: unknown[]): void;
}

export interface ListState {
  items: unknown[] | null;
  loading: boolean;
  error: string | null;
  /** Items that a reload on an update frame brought in, to be highlighted once. */
  fresh: string[];
}

export interface CoachListsDeps {
  fetchList(communityId: string, list: CoachListName): Promise<unknown[]>;
  cache: ListCache;
  onChange(key: string, state: ListState): void;
}

const keyOf = (communityId: string, list: CoachListName) => `${communityId}:${list}`;
const idOf = (item: unknown) => {
  if (!item || typeof item !== "object") return null;
  const record = item as Record<string, unknown>;
  return typeof record.id === "string" ? record.id : typeof record.app === "string" ? record.app : null;
};

export function createCoachLists(deps: CoachListsDeps) {
  const states = new Map<string, ListState>();
  const numbers = new Map<string, number>();

  const set = (key: string, change: Partial<ListState>) => {
    const next = { ...(states.get(key) ?? { items: null, loading: false, error: null, fresh: [] }), ...change };
    states.set(key, next);
    deps.onChange(key, next);
    return next;
  };

  return {
    get(communityId: string, list: CoachListName): ListState {
      const key = keyOf(communityId, list);
      let state = states.get(key);
      if (!state) {
        state = { items: deps.cache.read(key), loading: false, error: null, fresh: [] };
        states.set(key, state);
      }
      return state;
    },
    /** Loads a list; `highlight` marks the ids that were not there before (an update frame's reload). */
    async reload(communityId: string, list: CoachListName, { highlight = false } = {}): Promise<void> {
      const key = keyOf(communityId, list);
      const before = this.get(communityId, list).items;
      const number = (numbers.get(key) ?? 0) + 1;
      numbers.set(key, number);
      set(key, { loading: true });
      try {
        const items = await deps.fetchList(communityId, list);
        if (numbers.get(key) !== number) return;
        const known = new Set((before ?? []).map(idOf));
        const fresh = highlight && before ? items.map(idOf).filter((id): id is string => !!id && !known.has(id)) : [];
        set(key, { items, loading: false, error: null, fresh });
        deps.cache.write(key, items);
      } catch (error) {
        if (numbers.get(key) !== number) return;
        set(key, { loading: false, error: error instanceof Error ? error.message : String(error) });
      }
    },
    /**
     * Puts an item changed by an answer, undo, pick, retry or decision in place (or the whole list,
     * when the answer is one), then reloads.
     */
    replaced(communityId: string, list: CoachListName, item: unknown): Promise<void> {
      const key = keyOf(communityId, list);
      if (Array.isArray(item)) set(key, { items: item });
      else {
        const id = idOf(item);
        const items = this.get(communityId, list).items ?? [];
        set(key, { items: items.map((x) => (id !== null && idOf(x) === id ? item : x)) });
      }
      return this.reload(communityId, list);
    },
  };
}

export type CoachLists = ReturnType<typeof createCoachLists>;

/** The list a socket frame reloads, for "community.coach_*.updated" frames. */
export function listOfFrame(type: string): CoachListName | null {
  const map: Record<string, CoachListName> = {
    "community.coach_rules.updated": "rules",
    "community.coach_offers.updated": "offers",
    "community.coach_banners.updated": "banners",
    "community.coach_lend_calls.updated": "lend_calls",
    "community.coach_lends.updated": "lends",
  };
  return map[type] ?? null;
}
