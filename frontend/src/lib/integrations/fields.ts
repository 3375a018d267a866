/**
 * The field readers the integration records are built from: each takes a value read from JSON and
 * gives it typed, or throws an Error naming the record and the field that was wrong.
 */
export type Json = Record<string, unknown>;

export function objectOf(value: unknown, what: string): Json {
  if (!value || typeof value !== "object" || Array.isArray(value)) throw new Error(`${what} is not an object`);
  return value as Json;
}

export function listOf(value: unknown, what: string): unknown[] {
  if (!Array.isArray(value)) throw new Error(`${what} is not a list`);
  return value;
}

/** A list given bare or under `name`. */
export function listIn(answer: unknown, name: string, what: string): unknown[] {
  if (Array.isArray(answer)) return answer;
  return listOf(objectOf(answer, what)[name], `${what}: ${name}`);
}

export function text(record: Json, key: string, what: string): string {
  const value = record[key];
  if (typeof value !== "string") throw new Error(`${what}: ${key} is not a text`);
  return value;
}

export function optionalText(record: Json, key: string, what: string): string | null {
  const value = record[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string") throw new Error(`${what}: ${key} is not a text`);
  return value;
}

export function count(record: Json, key: string, what: string): number {
  const value = record[key];
  if (value === undefined || value === null) return 0;
  if (typeof value !== "number" || !Number.isFinite(value)) throw new Error(`${what}: ${key} is not a number`);
  return value;
}

export function flag(record: Json, key: string, what: string): boolean {
  const value = record[key];
  if (value === undefined || value === null) return false;
  if (typeof value !== "boolean") throw new Error(`${what}: ${key} is not true or false`);
  return value;
}

export function texts(record: Json, key: string, what: string): string[] {
  const value = record[key];
  if (value === undefined || value === null) return [];
  return listOf(value, `${what}: ${key}`).map((item) => {
    if (typeof item !== "string") throw new Error(`${what}: ${key} holds something other than text`);
    return item;
  });
}

export function oneOf<T extends string>(value: string | null, allowed: readonly T[], fallback: T | null): T | null {
  return value !== null && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}
