/**
 * Reads a list the service answered: a bare array, or an object carrying it under one of the
 * given names. Entries without a string `id` are dropped; any other shape is an error, so a
 * broken answer shows as a failed load instead of an empty list.
 */
export function listFromAnswer<T extends { id: string }>(answer: unknown, ...names: string[]): T[] {
  let list: unknown = answer;
  if (!Array.isArray(list) && list && typeof list === "object") {
    const record = list as Record<string, unknown>;
    list = names.map((name) => record[name]).find(Array.isArray);
  }
  if (!Array.isArray(list)) throw new Error("The answer is not a list");
  return list.filter(
    (item): item is T => !!item && typeof item === "object" && typeof (item as { id?: unknown }).id === "string",
  );
}
