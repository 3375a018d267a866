/**
 * A community's custom emoji: the name rule, the name suggested from a file, search, and the
 * per-community list that reloads when the service says it changed (a frame, or a reconnect
 * whose changed scopes include the community's emoji).
 */
import { EMOJI_ROWS } from "../emoji/catalog.generated";
import { gapRefresher, realtimeSocket } from "../realtime/page-realtime";
import { createStore, generationSignal, isStale, onResetAllStores } from "../stores/factory";
import { addEmoji, listEmojis, removeEmoji } from "./client";
import type { CustomEmoji } from "./records";
import { failureMessage } from "./request";

export const EMOJI_NAME_RULE = "2-30 letters, numbers, _, - or +";
export const EMOJI_ADD_FAILED = "Couldn't add that. Try again.";
export const EMOJI_REMOVE_FAILED = "Couldn't remove that. Try again.";
const NAME = /^[a-z0-9_+-]{2,30}$/;

export const isEmojiName = (name: string) => NAME.test(name);

/** A name from a file's name: lower case, other characters as "_", at most 30 (empty when too short). */
export function suggestEmojiName(filename: string): string {
  const stem = filename.replace(/\.[^.]*$/, "").toLowerCase();
  const name = stem
    .replace(/[^a-z0-9_+-]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 30);
  return name.length >= 2 ? name : "";
}

const cleanEmojiQuery = (query: string) => query.replace(/:/g, "").trim().toLowerCase();

/** The emoji whose names hold the query, colons stripped. */
export function searchEmoji<T extends { name: string }>(list: readonly T[], query: string): T[] {
  const q = cleanEmojiQuery(query);
  return q ? list.filter((e) => e.name.toLowerCase().includes(q)) : list.slice();
}

export type GroupEmojiHit<T> = { kind: "custom"; emoji: T } | { kind: "standard"; emoji: string; name: string };

/**
 * A group's emoji search: its own pictures whose names hold the query, then the standard emoji
 * whose names do (colons stripped; an empty query lists the group's pictures alone).
 */
export function searchGroupEmoji<T extends { name: string }>(custom: readonly T[], query: string): GroupEmojiHit<T>[] {
  const hits: GroupEmojiHit<T>[] = searchEmoji(custom, query).map((emoji) => ({ kind: "custom", emoji }));
  const q = cleanEmojiQuery(query);
  if (!q) return hits;
  for (const [emoji, , words] of EMOJI_ROWS) {
    const name = words.split(" ", 1)[0]!;
    if (name.includes(q)) hits.push({ kind: "standard", emoji, name });
  }
  return hits;
}

interface EmojiList {
  emojis: CustomEmoji[];
  loading: boolean;
  error: string | null;
}

export const useCommunityEmoji = createStore<{ byCommunity: Record<string, EmojiList> }>(() => ({ byCommunity: {} }));
const followed = new Map<string, () => void>();
onResetAllStores(() => {
  for (const stop of followed.values()) stop();
  followed.clear();
});

function set(id: string, change: Partial<EmojiList>) {
  useCommunityEmoji.setState((s) => ({
    byCommunity: {
      ...s.byCommunity,
      [id]: { emojis: [], loading: false, error: null, ...s.byCommunity[id], ...change },
    },
  }));
}

export async function loadEmoji(id: string): Promise<void> {
  if (!followed.has(id))
    followed.set(
      id,
      gapRefresher.register([`community:${id}:emojis`], () => void loadEmoji(id)),
    );
  const stale = isStale();
  set(id, { loading: true, error: null });
  try {
    const emojis = await listEmojis(id, generationSignal());
    if (!stale()) set(id, { emojis, loading: false });
  } catch (error) {
    if (!stale()) set(id, { loading: false, error: failureMessage(error, "Failed to load emoji") });
  }
}

/** Adds an emoji; the error text to show, or null. */
export async function addCommunityEmoji(id: string, name: string, file: Blob): Promise<string | null> {
  if (!isEmojiName(name)) return EMOJI_NAME_RULE;
  try {
    set(id, { emojis: await addEmoji(id, name, file) });
    return null;
  } catch {
    return EMOJI_ADD_FAILED;
  }
}

export async function removeCommunityEmoji(id: string, name: string): Promise<string | null> {
  try {
    set(id, { emojis: await removeEmoji(id, name) });
    return null;
  } catch {
    return EMOJI_REMOVE_FAILED;
  }
}

realtimeSocket.subscribe((frame) => {
  if (frame.type !== "community.emojis.updated" || typeof frame.community_id !== "string") return;
  if (useCommunityEmoji.getState().byCommunity[frame.community_id]) void loadEmoji(frame.community_id);
});
