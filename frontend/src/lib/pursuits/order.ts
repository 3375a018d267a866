/**
 * The user's own order of the library. Entries the saved order does not name yet (a pursuit made
 * since, for one) come first, newest first; then the saved order.
 */
export interface Orderable {
  key: string;
  createdAt?: string;
}

export function orderEntries<T extends Orderable>(entries: readonly T[], saved: readonly string[]): T[] {
  const rank = new Map(saved.map((key, index) => [key, index]));
  const time = (at: string | undefined) => (at ? Date.parse(at) || 0 : 0);
  const unsaved = entries
    .map((entry, index) => ({ entry, index }))
    .filter(({ entry }) => !rank.has(entry.key))
    .sort((a, b) => time(b.entry.createdAt) - time(a.entry.createdAt) || a.index - b.index)
    .map(({ entry }) => entry);
  const kept = entries.filter((e) => rank.has(e.key)).sort((a, b) => rank.get(a.key)! - rank.get(b.key)!);
  return [...unsaved, ...kept];
}
