/**
 * Notification surfaces: the text keys that name what a screen shows (a direct-message thread, a
 * community channel, an assistant conversation, ...), whether a key is "nested" (this page reports
 * it as seen itself), and the count of screens now showing each key.
 */

export const surfaceKeys = {
  dm: (conversationId: string, threadId?: string | null) =>
    threadId ? `dm:${conversationId}:thread:${threadId}` : `dm:${conversationId}`,
  chat: (communityId: string) => `community:${communityId}:chat`,
  channel: (communityId: string, channelId: string) => `community:${communityId}:channel:${channelId}`,
  groupThread: (communityId: string, threadId: string) => `community:${communityId}:thread:${threadId}`,
  shelf: (communityId: string, itemId: string) => `community:${communityId}:shelf:${itemId}`,
  pelloch: (conversationId: string) => `pelloch:${conversationId}`,
  pursuit: (pursuitId: string) => `pursuit:${pursuitId}`,
  path: (pathId: string) => `path:${pathId}`,
  people: () => "people",
} as const;

/** Whether the page itself reports the key as seen (the service cannot tell from a read). */
export function isNestedSurface(key: string): boolean {
  if (key === "people") return true;
  if (key.startsWith("pelloch:") || key.startsWith("pursuit:") || key.startsWith("path:")) return true;
  return /^community:[^:]+:thread:/.test(key);
}

const active = new Map<string, number>();

/** Counts one more screen showing the key; the returned function takes it back once. */
export function holdActiveSurface(key: string): () => void {
  active.set(key, (active.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (active.get(key) ?? 1) - 1;
    if (left > 0) active.set(key, left);
    else active.delete(key);
  };
}

export function isSurfaceActive(key: string): boolean {
  return (active.get(key) ?? 0) > 0;
}
