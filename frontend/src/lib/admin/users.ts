/** How the account table names, describes and filters its rows, and which actions a row offers. */
import type { UserRow } from "./records";

const DAY_MS = 86_400_000;

export function userName(row: UserRow): string {
  return row.display_name ?? row.google_name ?? row.x_name ?? row.email ?? row.user_id;
}

export function userHandle(row: UserRow): string {
  if (row.username) return `@${row.username}`;
  if (row.x_username) return `@${row.x_username} (x)`;
  return "";
}

/** "admin" or "active", else "archived 12d" (whole days since archiving) with ", deletable". */
export function userStatus(row: UserRow, now: number): string {
  if (!row.archived_at) return row.is_admin ? "admin" : "active";
  const at = Date.parse(row.archived_at);
  const days = Number.isFinite(at) ? Math.max(0, Math.floor((now - at) / DAY_MS)) : 0;
  return `archived ${days}d${row.deletion_eligible ? ", deletable" : ""}`;
}

export function matchesUserFilter(row: UserRow, query: string, archivedOnly: boolean): boolean {
  if (archivedOnly && !row.archived_at) return false;
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [row.display_name, row.google_name, row.x_name, row.email, row.username, row.x_username, row.user_id].some(
    (field) => !!field && field.toLowerCase().includes(q),
  );
}

export function accountsHeader(rows: UserRow[]): string {
  const archived = rows.filter((row) => row.archived_at).length;
  return `${rows.length} accounts, ${archived} archived`;
}

export interface UserActions {
  impersonate: boolean;
  archive: boolean;
  restore: boolean;
  delete: boolean;
}

/** An admin never archives or impersonates their own account; admins are not archived. */
export function userActions(row: UserRow, selfId: string | null): UserActions {
  const self = row.user_id === selfId;
  const archived = !!row.archived_at;
  return {
    impersonate: !archived && !self,
    archive: !archived && !row.is_admin && !self,
    restore: archived,
    delete: row.deletion_eligible,
  };
}
