/**
 * The admin records as the pages read them from `/api/admin/`. Answers are checked here, at the
 * edge: a list answer that is not a list is an error (so a broken answer shows as a failed load,
 * never as an empty table), rows without an id are dropped, and text fields that are not text
 * read as absent.
 */
import { ApiError } from "../core/api";
import { isRecord } from "../shared/json-record";

export interface UserRow {
  user_id: string;
  display_name: string | null;
  google_name: string | null;
  x_name: string | null;
  email: string | null;
  username: string | null;
  x_username: string | null;
  created_at: string | null;
  last_login_at: string | null;
  last_activity_at: string | null;
  path_count: number;
  event_count: number;
  is_admin: boolean;
  archived_at: string | null;
  deletion_eligible: boolean;
  birthday: string | null;
  birthday_mode_enabled_at: string | null;
}

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The list under `name` in an answer; anything else is an error naming what was expected. */
export function listUnder(answer: unknown, name: string): unknown[] {
  const list = isRecord(answer) ? answer[name] : undefined;
  if (!Array.isArray(list)) throw new Error(`The service's answer holds no ${name} list`);
  return list;
}

export function readUserRow(value: unknown): UserRow | null {
  if (!isRecord(value)) return null;
  const id = value.user_id;
  if (typeof id !== "string" || id === "") return null;
  return {
    user_id: id,
    display_name: text(value.display_name),
    google_name: text(value.google_name),
    x_name: text(value.x_name),
    email: text(value.email),
    username: text(value.username),
    x_username: text(value.x_username),
    created_at: text(value.created_at),
    last_login_at: text(value.last_login_at),
    last_activity_at: text(value.last_activity_at),
    path_count: count(value.path_count),
    event_count: count(value.event_count),
    is_admin: value.is_admin === true,
    archived_at: text(value.archived_at),
    deletion_eligible: value.deletion_eligible === true,
    birthday: text(value.birthday),
    birthday_mode_enabled_at: text(value.birthday_mode_enabled_at),
  };
}

export function readUsers(answer: unknown): UserRow[] {
  return listUnder(answer, "users")
    .map(readUserRow)
    .filter((row): row is UserRow => row !== null);
}

/** The token an impersonation start or stop answers; an answer without one is an error. */
export function readToken(answer: unknown): string {
  const token = isRecord(answer) ? answer.token : undefined;
  if (typeof token !== "string" || token === "") throw new Error("The service answered no session token");
  return token;
}

/** The service's own words for a failed call, else the screen's fixed text. */
export const serviceMessage = (error: unknown, fallback: string): string =>
  error instanceof ApiError && error.message ? error.message : fallback;
