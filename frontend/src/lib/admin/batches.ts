/** Adding many accounts to a group: the service takes at most 500 ids a request. */

export const MEMBER_BATCH = 500;

export interface AddMembersResult {
  added: number;
  already_members: number;
  failed: Array<Record<string, unknown>>;
}

export function inBatches<T>(items: readonly T[], size = MEMBER_BATCH): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

const asCount = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The answers of the batches as one: counts added up, failures kept in order. */
export function mergeAddAnswers(answers: readonly unknown[]): AddMembersResult {
  const merged: AddMembersResult = { added: 0, already_members: 0, failed: [] };
  for (const answer of answers) {
    const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
    merged.added += asCount(a.added);
    merged.already_members += asCount(a.already_members);
    if (Array.isArray(a.failed))
      for (const f of a.failed)
        merged.failed.push(f && typeof f === "object" ? (f as Record<string, unknown>) : { reason: String(f) });
  }
  return merged;
}
