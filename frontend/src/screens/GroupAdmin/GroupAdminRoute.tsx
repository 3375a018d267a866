/**
 * The admin's group pages, "/admin/groups" and "/admin/groups/<id>": every group with its owner
 * and size, a filter, deleting a group; one group's members with adding by handle, roles, handing
 * the group over and removing. Each change runs alone and the page reads its data again after it.
 */
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate, useParams } from "react-router-dom";
import {
  adminAddByHandle,
  adminDeleteCommunity,
  adminGetCommunity,
  adminListCommunities,
  adminRemoveMember,
  adminSetOwner,
  adminSetRole,
  failureMessage,
  matchesGroupFilter,
  memberName,
  type AdminGroupRow,
  type Community,
  type Member,
} from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";

interface Question {
  title: string;
  confirm: string;
  failure: string;
  run: () => Promise<void>;
}

function Alert({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
      {text}
    </p>
  ) : null;
}

/** A confirmation whose failure shows the service's reason, or the action's own text. */
function Ask({ question, onClose }: { question: Question | null; onClose: () => void }) {
  const [shown, setShown] = useState<Question | null>(question);
  useEffect(() => {
    if (question) setShown(question);
  }, [question]);
  return (
    <ConfirmDialog
      open={!!question}
      onClose={onClose}
      id="admin-group"
      title={shown?.title ?? ""}
      confirmLabel={shown?.confirm}
      failureMessage={shown?.failure}
      onConfirm={async () => {
        if (!shown) return;
        try {
          await shown.run();
        } catch (e) {
          throw new Error(failureMessage(e, shown.failure), { cause: e });
        }
      }}
    />
  );
}

function useLatest<T>(load: () => Promise<T>, failure: string) {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const ticket = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const next = await load();
      if (mine !== ticket.current) return;
      setValue(next);
      setError(null);
    } catch (e) {
      if (mine === ticket.current) setError(failureMessage(e, failure));
    }
  }, [load, failure]);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { value, error, reload };
}

function GroupList() {
  const { value: rows, error, reload } = useLatest(adminListCommunities, "Groups couldn't be loaded.");
  const [query, setQuery] = useState("");
  const [question, setQuestion] = useState<Question | null>(null);
  const shown = (rows ?? []).filter((g) => matchesGroupFilter(g, query));
  const ownerOf = (g: AdminGroupRow) => g.owner?.display_name || g.owner?.username || "No owner";
  return (
    <>
      <TextInput
        type="search"
        aria-label="Filter groups"
        placeholder="Filter by group or owner…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <Alert text={error} />
      {rows === null && !error && <p className="type-body-sm">Loading groups…</p>}
      {rows !== null && shown.length === 0 && (
        <p className="type-body-sm text-(--color-text-secondary)">No matching groups</p>
      )}
      {shown.length > 0 && (
        <div className="overflow-x-auto" tabIndex={0} role="region" aria-label="Groups">
          <table className="type-body-sm w-full border-collapse text-left">
            <thead>
              <tr className="border-b border-(--color-border-default)">
                <th scope="col" className="p-2">
                  Group
                </th>
                <th scope="col" className="p-2">
                  Owner
                </th>
                <th scope="col" className="p-2">
                  Members
                </th>
                <th scope="col" className="p-2">
                  Actions
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map((g) => (
                <tr key={g.id} data-group-id={g.id} className="border-b border-(--color-border-subtle) align-top">
                  <th scope="row" className="p-2 font-medium">
                    {g.name}
                  </th>
                  <td className="p-2">{ownerOf(g)}</td>
                  <td className="p-2">{g.member_count ?? 0}</td>
                  <td className="p-2">
                    <div className="flex flex-wrap gap-1">
                      <Button size="xs" variant="secondary" href={`/admin/groups/${encodePathSegment(g.id)}`}>
                        Members
                      </Button>
                      <Button
                        size="xs"
                        variant="danger"
                        onClick={() =>
                          setQuestion({
                            title: `Delete ${g.name} for its ${g.member_count ?? 0} members, with everything in it? This cannot be undone.`,
                            confirm: "Delete",
                            failure: "Failed to delete group",
                            run: async () => {
                              await adminDeleteCommunity(g.id);
                              await reload();
                            },
                          })
                        }
                      >
                        Delete
                      </Button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <Ask question={question} onClose={() => setQuestion(null)} />
    </>
  );
}

function GroupMembers({ groupId }: { groupId: string }) {
  const navigate = useNavigate();
  const load = useCallback(() => adminGetCommunity(groupId), [groupId]);
  const { value, error, reload } = useLatest<{ community: Community; members: Member[] }>(
    load,
    "This group couldn't be loaded.",
  );
  const [handle, setHandle] = useState("");
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [question, setQuestion] = useState<Question | null>(null);
  const group = value?.community.name ?? "";

  const act = async (failure: string, run: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    try {
      await run();
    } catch (e) {
      setActionError(failureMessage(e, failure));
    } finally {
      setBusy(false);
    }
    await reload();
  };
  const add = (event: FormEvent) => {
    event.preventDefault();
    const username = handle.trim().replace(/^@/, "");
    if (!username) return;
    void act("Failed to add member", async () => {
      await adminAddByHandle(groupId, username);
      setHandle("");
    });
  };

  return (
    <>
      <div>
        <Button size="sm" variant="ghost" onClick={() => navigate("/admin/groups")}>
          All groups
        </Button>
      </div>
      <Alert text={error} />
      {value && (
        <>
          <h2 className="type-heading-sm">Manage members of {group}</h2>
          <form className="flex flex-wrap gap-2" onSubmit={add}>
            <TextInput
              className="min-w-0 flex-1"
              aria-label="Handle"
              placeholder="Add someone by @handle…"
              autoComplete="off"
              value={handle}
              onChange={(e) => setHandle(e.target.value)}
            />
            <Button type="submit" disabled={busy || !handle.trim()}>
              Add member
            </Button>
          </form>
          <Alert text={actionError} />
          <ul className="flex flex-col divide-y divide-(--color-border-subtle)">
            {value.members.map((m) => {
              const name = memberName(m);
              return (
                <li key={m.user_id} data-user-id={m.user_id} className="flex flex-wrap items-center gap-2 py-2">
                  <span className="type-body-md min-w-0 flex-1 truncate">
                    {name}
                    {m.user?.username ? ` @${m.user.username}` : ""}
                  </span>
                  <span className="type-label-sm text-(--color-text-secondary)">{m.role ?? "member"}</span>
                  {m.role !== "owner" && (
                    <div className="flex flex-wrap gap-1">
                      <Button
                        size="xs"
                        variant="secondary"
                        disabled={busy}
                        onClick={() =>
                          void act("Failed to change role", () =>
                            adminSetRole(groupId, m.user_id, m.role === "admin" ? "member" : "admin"),
                          )
                        }
                      >
                        {m.role === "admin" ? "Make member" : "Make admin"}
                      </Button>
                      <Button
                        size="xs"
                        variant="secondary"
                        disabled={busy}
                        onClick={() =>
                          setQuestion({
                            title: `Make ${name} the owner of ${group}? The owner now becomes an admin.`,
                            confirm: "Make owner",
                            failure: "Failed to hand over ownership",
                            run: async () => {
                              await adminSetOwner(groupId, m.user_id);
                              await reload();
                            },
                          })
                        }
                      >
                        Make owner
                      </Button>
                      <Button
                        size="xs"
                        variant="danger"
                        disabled={busy}
                        onClick={() =>
                          setQuestion({
                            title: `Remove ${name} from ${group}?`,
                            confirm: "Remove",
                            failure: "Failed to remove member",
                            run: async () => {
                              await adminRemoveMember(groupId, m.user_id);
                              await reload();
                            },
                          })
                        }
                      >
                        Remove
                      </Button>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
      <Ask question={question} onClose={() => setQuestion(null)} />
    </>
  );
}

export function GroupAdminRoute() {
  const { groupId } = useParams();
  return (
    <section
      data-component={groupId ? "GroupAdminMembers" : "GroupAdminDashboard"}
      data-screen="GroupAdminRoute"
      className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-4 sm:p-6"
    >
      <h1 className="type-heading-md">
        <Link to="/admin/groups">Group management</Link>
      </h1>
      {groupId ? <GroupMembers key={groupId} groupId={groupId} /> : <GroupList />}
    </section>
  );
}

export default GroupAdminRoute;
