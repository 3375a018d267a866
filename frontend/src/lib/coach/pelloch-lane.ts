/**
 * A member's private lanes with their own assistant inside a group (one per group chat, channel or
 * thread): pages loaded once per five minutes unless a change event cleared the mark, one load per
 * lane and direction at a time, sends refused while the lane is busy, and a retry of the same
 * request (same text, visibility and exchange) sent with the same request id.
 */

export interface LaneMessage {
  id: string;
  exchange_id: string;
  sequence: number;
  role: "user" | "assistant";
  body: string;
  status: string;
  public_message_id: string | null;
  user_id?: string;
  conversation_id?: string | null;
  tool_calls?: unknown[] | null;
  created_at?: string;
}

export interface LanePlace {
  communityId: string;
  userId: string;
  /** The thread's parent message, or null for a channel or the group chat. */
  parentId: string | null;
  /** The channel ("chat" for the group chat) when there is no parent. */
  channelId: string;
}

export interface LanePage {
  messages: LaneMessage[];
  hasOlder: boolean;
}

export interface LaneRequest {
  body: string;
  request_id: string;
  parent_message_id: string | null;
  channel_id: string | null;
  public_request: boolean;
  exchange_id: string | null;
}

export interface LaneAnswer {
  messages: LaneMessage[];
  public_messages: unknown[];
}

export interface LaneState {
  messages: LaneMessage[];
  hasOlder: boolean;
  loading: boolean;
  loadingOlder: boolean;
  busy: boolean;
  error: string | null;
}

export interface LaneDeps {
  fetchPage(place: LanePlace, before: number | null): Promise<LanePage>;
  send(place: LanePlace, request: LaneRequest): Promise<LaneAnswer>;
  share(place: LanePlace, messageId: string, scope: "message" | "exchange"): Promise<LaneAnswer>;
  /** Public messages of an answer go into the group's own stores. */
  onPublic(place: LanePlace, messages: unknown[]): void;
  onChange(key: string, state: LaneState): void;
  now(): number;
  uuid(): string;
}

export const LANE_FRESH_MS = 300_000;
export const LOAD_FAILED = "Couldn't load your Pelloch messages.";
export const SEND_FAILED = "Couldn't send. Please try again.";
export const SHARE_FAILED = "Couldn't share. Please try again.";

/** A lane nothing was loaded or sent in yet. */
export const EMPTY_LANE: LaneState = Object.freeze({
  messages: [],
  hasOlder: false,
  loading: false,
  loadingOlder: false,
  busy: false,
  error: null,
}) as LaneState;

export function laneKey({ communityId, userId, parentId, channelId }: LanePlace): string {
  return `${communityId}:${userId}:${parentId ?? `channel:${channelId}`}`;
}

const FINAL = new Set(["complete", "failed", "cancelled", "error"]);

/** Two copies of a message made one: the later wins, but a final copy keeps its body and status. */
function mergeOne(old: LaneMessage, next: LaneMessage): LaneMessage {
  const merged = { ...old, ...next };
  if (FINAL.has(old.status) && !FINAL.has(next.status)) {
    merged.status = old.status;
    merged.body = old.body;
    merged.tool_calls = old.tool_calls;
  }
  if (!next.conversation_id) merged.conversation_id = old.conversation_id ?? null;
  if (!next.tool_calls) merged.tool_calls = old.tool_calls;
  merged.public_message_id = next.public_message_id ?? old.public_message_id ?? null;
  return merged;
}

export function mergeLane(current: readonly LaneMessage[], incoming: readonly LaneMessage[]): LaneMessage[] {
  const byId = new Map(current.map((m) => [m.id, m]));
  for (const m of incoming) {
    const old = byId.get(m.id);
    byId.set(m.id, old ? mergeOne(old, m) : m);
  }
  return [...byId.values()].sort((a, b) => a.sequence - b.sequence);
}

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message && !/failed to fetch|request failed/i.test(error.message)
    ? error.message
    : fallback;

export function createPellochLanes(deps: LaneDeps) {
  const states = new Map<string, LaneState>();
  const loadedAt = new Map<string, number>();
  const inFlight = new Map<string, Promise<void>>();
  const retries = new Map<string, { signature: string; requestId: string }>();

  const get = (key: string) => states.get(key) ?? EMPTY_LANE;
  const set = (key: string, change: Partial<LaneState>) => {
    const next = { ...get(key), ...change };
    states.set(key, next);
    deps.onChange(key, next);
  };

  function load(place: LanePlace, older: boolean): Promise<void> {
    const key = laneKey(place);
    const flight = `${key}|${older ? "older" : "newest"}`;
    const running = inFlight.get(flight);
    if (running) return running;
    const oldest = get(key).messages[0]?.sequence ?? null;
    set(key, older ? { loadingOlder: true } : { loading: true });
    const started = deps.now();
    const work = deps
      .fetchPage(place, older ? oldest : null)
      .then((page) => {
        if (!older) loadedAt.set(key, started);
        set(key, {
          messages: mergeLane(get(key).messages, page.messages),
          hasOlder: older || get(key).messages.length === 0 ? page.hasOlder : get(key).hasOlder || page.hasOlder,
          error: null,
        });
      })
      .catch(() => set(key, { error: LOAD_FAILED }))
      .finally(() => {
        inFlight.delete(flight);
        set(key, older ? { loadingOlder: false } : { loading: false });
      });
    inFlight.set(flight, work);
    return work;
  }

  return {
    state: (place: LanePlace) => get(laneKey(place)),
    /** Opens a lane: loads its newest page unless that was done in the last five minutes. */
    open(place: LanePlace): Promise<void> {
      const at = loadedAt.get(laneKey(place));
      if (at !== undefined && deps.now() - at < LANE_FRESH_MS) return Promise.resolve();
      return load(place, false);
    },
    older(place: LanePlace): Promise<void> {
      return get(laneKey(place)).hasOlder ? load(place, true) : Promise.resolve();
    },
    /** A change event or a reconnect: every lane is read again when next opened. */
    invalidate(): void {
      loadedAt.clear();
    },
    async send(
      place: LanePlace,
      {
        body,
        publicRequest = false,
        exchangeId = null,
      }: { body: string; publicRequest?: boolean; exchangeId?: string | null },
    ): Promise<boolean> {
      const key = laneKey(place);
      if (get(key).busy) return false;
      const signature = JSON.stringify([body, publicRequest, exchangeId]);
      const last = retries.get(key);
      const requestId = last && last.signature === signature ? last.requestId : deps.uuid();
      retries.set(key, { signature, requestId });
      set(key, { busy: true, error: null });
      try {
        const answer = await deps.send(place, {
          body,
          request_id: requestId,
          parent_message_id: place.parentId,
          channel_id: place.parentId ? null : place.channelId,
          public_request: publicRequest,
          exchange_id: exchangeId,
        });
        retries.delete(key);
        set(key, { messages: mergeLane(get(key).messages, answer.messages), busy: false });
        if (answer.public_messages.length > 0) deps.onPublic(place, answer.public_messages);
        return true;
      } catch (error) {
        set(key, { busy: false, error: errorText(error, SEND_FAILED) });
        return false;
      }
    },
    async share(place: LanePlace, messageId: string, scope: "message" | "exchange"): Promise<boolean> {
      const key = laneKey(place);
      try {
        const answer = await deps.share(place, messageId, scope);
        set(key, { messages: mergeLane(get(key).messages, answer.messages), error: null });
        if (answer.public_messages.length > 0) deps.onPublic(place, answer.public_messages);
        return true;
      } catch {
        set(key, { error: SHARE_FAILED });
        return false;
      }
    },
  };
}

export type PellochLanes = ReturnType<typeof createPellochLanes>;
