/**
 * Merges a list the service answered with the edits the user made while the request ran. Both
 * collection stores use it, so whole lists and pages follow the same rules:
 * - an item deleted during the request stays deleted;
 * - an item added locally during the request stays, as its local copy;
 * - an item edited locally keeps the edit, or becomes `mergeConcurrentItem(before, local, server)`;
 * - an item removed locally since the request began is not brought back by the answer;
 * - any other local item the answer lacks goes, unless `keepUnanswered` claims it (a page keeps
 *   the items that lie outside the range it covers).
 * `patchMatching` is the stores' one way to edit items in place.
 */

export interface MergeInput<T> {
  /** The items when the request began. */
  before: readonly T[];
  /** The items now. */
  now: readonly T[];
  answer: readonly T[];
  /** Keys deleted locally while the request ran. */
  deleted: ReadonlySet<string>;
  getKey: (item: T) => string;
  mergeConcurrentItem?: (before: T, local: T, server: T) => T;
  keepUnanswered?: (item: T) => boolean;
}

export interface MergeResult<T> {
  /** Local items that stay, in their current order. */
  kept: T[];
  /** The answer's items as they enter the list, in the answer's order. */
  answered: T[];
}

export function mergeAnswer<T>(input: MergeInput<T>): MergeResult<T> {
  const { before, now, answer, deleted, getKey, mergeConcurrentItem, keepUnanswered } = input;
  const beforeByKey = new Map(before.map((item) => [getKey(item), item]));
  const nowByKey = new Map(now.map((item) => [getKey(item), item]));
  const answerKeys = new Set(answer.map(getKey));

  const kept: T[] = [];
  for (const item of now) {
    const key = getKey(item);
    const previous = beforeByKey.get(key);
    const addedLocally = previous === undefined;
    const changedLocally = previous !== undefined && previous !== item;
    const unanswered = !answerKeys.has(key);
    if (
      (addedLocally && !deleted.has(key)) ||
      (changedLocally && unanswered) ||
      (!addedLocally && !changedLocally && unanswered && keepUnanswered?.(item))
    ) {
      kept.push(item);
    }
  }

  const keptKeys = new Set(kept.map(getKey));
  const answered: T[] = [];
  for (const server of answer) {
    const key = getKey(server);
    if (deleted.has(key) || keptKeys.has(key)) continue;
    const previous = beforeByKey.get(key);
    const local = nowByKey.get(key);
    if (previous !== undefined && local === undefined) continue; // removed locally since
    if (previous !== undefined && local !== undefined && local !== previous) {
      answered.push(mergeConcurrentItem ? mergeConcurrentItem(previous, local, server) : local);
      continue;
    }
    answered.push(server);
  }
  return { kept, answered };
}

/** The items with `change` applied to those matching, or null when nothing changed. */
export function patchMatching<T>(
  items: readonly T[],
  predicate: (item: T) => boolean,
  change: (item: T) => T,
): T[] | null {
  let changed = false;
  const next = items.map((item) => {
    if (!predicate(item)) return item;
    const updated = change(item);
    if (updated !== item) changed = true;
    return updated;
  });
  return changed ? next : null;
}
