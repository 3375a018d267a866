/**
 * The admin's account table: filter, archive and restore, delete, birthday mode and impersonation.
 * One action runs at a time; the table reloads after each, and a failure keeps the last list.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { Link } from "react-router-dom";
import {
  archiveUser,
  deleteUser,
  endBirthdayMode,
  listUsers,
  restoreUser,
  startBirthdayMode,
  startImpersonation,
} from "../../lib/admin/client";
import type { UserRow } from "../../lib/admin/records";
import {
  accountsHeader,
  matchesUserFilter,
  userActions,
  userHandle,
  userName,
  userStatus,
} from "../../lib/admin/users";
import { useSession } from "../../lib/session";
import { serviceMessage } from "../../lib/admin/records";
import { Button } from "../../ui/Button";

function UserAdminScreen() {
  const { user } = useSession();
  const selfId = (user?.id as string | undefined) ?? null;
  const [rows, setRows] = useState<UserRow[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [archivedOnly, setArchivedOnly] = useState(false);
  const [birthdayFor, setBirthdayFor] = useState<string | null>(null);
  const [birthday, setBirthday] = useState("");
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const next = await listUsers();
      if (ticket !== latest.current) return;
      setRows(next);
      setLoadError(null);
    } catch (error) {
      if (ticket === latest.current) setLoadError(serviceMessage(error, "Accounts couldn't be loaded."));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const act = async (key: string, fallback: string, run: () => Promise<void>, reloadAfter = true) => {
    if (busy) return;
    setBusy(key);
    setActionError(null);
    try {
      await run();
    } catch (error) {
      setActionError(serviceMessage(error, fallback));
    } finally {
      setBusy(null);
    }
    if (reloadAfter) await reload();
  };

  const shown = (rows ?? []).filter((row) => matchesUserFilter(row, query, archivedOnly));
  const now = Date.now();

  return (
    <section
      data-component="UserAdminDashboard"
      data-screen="UserAdminRoute"
      className="mx-auto flex max-w-6xl flex-col gap-4 p-4 sm:p-6"
    >
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <h1 className="type-heading-md">User management</h1>
        {rows && <p className="type-body-sm text-(--color-text-secondary)">{accountsHeader(rows)}</p>}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <label className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="type-label-sm">Filter accounts</span>
          <input
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            data-affordance-id="admin-users-filter"
            data-affordance-action="input"
            className="type-body-md h-10 rounded border border-(--color-input-border) bg-(--color-input-bg) px-3 text-(--color-input-text)"
          />
        </label>
        <label className="type-body-sm flex items-center gap-2">
          <input
            type="checkbox"
            checked={archivedOnly}
            onChange={(e) => setArchivedOnly(e.target.checked)}
            data-affordance-id="admin-users-archived-only"
            data-affordance-action="toggle"
          />
          Archived only
        </label>
      </div>
      {loadError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {loadError}
        </p>
      )}
      {actionError && (
        <p role="alert" data-part="action-error" className="type-body-sm text-(--color-state-error-strong)">
          {actionError}
        </p>
      )}
      {rows === null && !loadError && <p className="type-body-sm">Loading accounts…</p>}
      {rows !== null && shown.length === 0 && (
        <p className="type-body-sm text-(--color-text-secondary)">No accounts match.</p>
      )}
      {shown.length > 0 && (
        <div className="overflow-x-auto" tabIndex={0} role="region" aria-label="Accounts">
          <table className="type-body-sm w-full border-collapse text-left">
            <thead>
              <tr className="border-b border-(--color-border-default)">
                <th scope="col" className="p-2">
                  Name
                </th>
                <th scope="col" className="p-2">
                  Handle
                </th>
                <th scope="col" className="p-2">
                  E-mail
                </th>
                <th scope="col" className="p-2">
                  Status
                </th>
                <th scope="col" className="p-2">
                  Actions
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => {
                const name = userName(row);
                const can = userActions(row, selfId);
                const id = row.user_id;
                return (
                  <tr key={id} data-user-id={id} className="border-b border-(--color-border-subtle) align-top">
                    <th scope="row" className="p-2 font-medium">
                      {name}
                    </th>
                    <td className="p-2">{userHandle(row)}</td>
                    <td className="p-2">{row.email ?? ""}</td>
                    <td className="p-2" data-part="status">
                      {userStatus(row, now)}
                    </td>
                    <td className="p-2">
                      <div className="flex flex-wrap gap-1">
                        <Button size="xs" variant="ghost" href={`/admin/dashboard?user=${encodeURIComponent(id)}`}>
                          Profile
                        </Button>
                        {can.impersonate && (
                          <Button
                            size="xs"
                            variant="secondary"
                            disabled={!!busy}
                            affordanceId={`admin-impersonate-${id}`}
                            onClick={() =>
                              void act(
                                `impersonate:${id}`,
                                "Failed to start impersonation",
                                () => startImpersonation(id),
                                false,
                              )
                            }
                          >
                            Impersonate
                          </Button>
                        )}
                        {row.birthday_mode_enabled_at ? (
                          <Button
                            size="xs"
                            variant="secondary"
                            disabled={!!busy}
                            onClick={() =>
                              void act(`birthday:${id}`, "Failed to disable birthday mode", () => endBirthdayMode(id))
                            }
                          >
                            End birthday
                          </Button>
                        ) : birthdayFor === id ? (
                          <form
                            className="flex items-center gap-1"
                            onSubmit={(e) => {
                              e.preventDefault();
                              if (!birthday) return;
                              void act(`birthday:${id}`, "Failed to enable birthday mode", async () => {
                                await startBirthdayMode(id, birthday);
                                setBirthdayFor(null);
                              });
                            }}
                          >
                            <input
                              type="date"
                              aria-label={`Birthday of ${name}`}
                              value={birthday}
                              onChange={(e) => setBirthday(e.target.value)}
                              className="h-8 rounded border border-(--color-input-border) bg-(--color-input-bg) px-2 text-(--color-input-text)"
                            />
                            <Button size="xs" type="submit" disabled={!!busy || !birthday}>
                              Start
                            </Button>
                          </form>
                        ) : (
                          <Button
                            size="xs"
                            variant="secondary"
                            disabled={!!busy}
                            onClick={() => {
                              setBirthdayFor(id);
                              setBirthday(row.birthday ?? "");
                            }}
                          >
                            Birthday
                          </Button>
                        )}
                        {can.delete && (
                          <Button
                            size="xs"
                            variant="danger"
                            disabled={!!busy}
                            onClick={() => {
                              if (!window.confirm(`Delete ${name} and all their data? This cannot be undone.`)) return;
                              void act(`delete:${id}`, "Failed to delete user", () => deleteUser(id));
                            }}
                          >
                            Delete
                          </Button>
                        )}
                        {can.restore && (
                          <Button
                            size="xs"
                            variant="secondary"
                            disabled={!!busy}
                            onClick={() => void act(`restore:${id}`, "Failed to restore user", () => restoreUser(id))}
                          >
                            Restore
                          </Button>
                        )}
                        {can.archive && (
                          <Button
                            size="xs"
                            variant="secondary"
                            disabled={!!busy}
                            onClick={() => void act(`archive:${id}`, "Failed to archive user", () => archiveUser(id))}
                          >
                            Archive
                          </Button>
                        )}
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <p className="type-body-sm">
        <Link to="/admin" className="text-(--color-text-link) underline-offset-2 hover:underline">
          Back to the admin console
        </Link>
      </p>
    </section>
  );
}

export default UserAdminScreen;
