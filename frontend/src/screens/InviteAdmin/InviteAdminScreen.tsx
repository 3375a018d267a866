/**
 * The invite codes: header figures, the composer (e-mail, one-time, reusable, labels), and the
 * ledger of every code and site-password grant with its filters, revocation and the bulk add of
 * admitted accounts to a group. Every issue, revocation and merge reads the ledger again; a failed
 * read keeps the last rows.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import {
  addGroupMembers,
  listAdminGroups,
  listInviteGroups,
  listInvites,
  revokeInvite,
  type AdminGroup,
} from "../../lib/admin/client";
import {
  admitted,
  bulkAddLine,
  canRevoke,
  joinLink,
  labelUsage,
  ledgerRows,
  likelyDuplicates,
  personName,
  shownCode,
  type Invite,
  type InviteList,
  type LedgerFilter,
  type LedgerStatus,
} from "../../lib/admin/invites";
import { cardName, posterName, saveCard, savePoster } from "../../lib/admin/posters";
import { appOrigin } from "../../lib/core/config";
import { Modal } from "../../ui/overlays/Modal";
import { Button } from "../../ui/Button";
import { inputClass, messageOf, TextField, type GroupChoice } from "./fields";
import { CopyButton, InviteEmailPanel, InviteLabelsPanel, InviteMintPanel, InviteReusablePanel } from "./panels";
import { CardEditor, PosterPicker } from "./PosterPicker";

const TABS = ["Email", "One-time", "Reusable", "Labels"] as const;
type Tab = (typeof TABS)[number];

const STATUSES: ReadonlyArray<[LedgerStatus, keyof InviteList["stats"]]> = [
  ["issued", "total"],
  ["active", "active"],
  ["scheduled", "scheduled"],
  ["redeemed", "redeemed"],
  ["expired", "expired"],
  ["revoked", "revoked"],
  ["password", "password_grants"],
];

const DAY_MS = 86_400_000;

const shortDate = (iso: string | null) => {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(t) ? new Date(t).toLocaleDateString(undefined, { dateStyle: "medium" }) : "-";
};

function age(iso: string | null, now: number): string {
  const t = iso ? Date.parse(iso) : NaN;
  if (!Number.isFinite(t)) return "never";
  const days = Math.floor((now - t) / DAY_MS);
  return days <= 0 ? "today" : days === 1 ? "yesterday" : `${days}d ago`;
}

function InviteAdminScreen() {
  const navigate = useNavigate();
  const [list, setList] = useState<InviteList | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [groups, setGroups] = useState<GroupChoice[] | null>(null);
  const [tab, setTab] = useState<Tab>("Email");
  const [filter, setFilter] = useState<LedgerFilter>({ status: "issued", label: "", from: "", to: "", search: "" });
  const [revoking, setRevoking] = useState<string | null>(null);
  const [rowError, setRowError] = useState<string | null>(null);
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [editing, setEditing] = useState<{ invite: Invite; kind: "poster" | "card" } | null>(null);
  const [listing, setListing] = useState<Invite | null>(null);
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const next = await listInvites();
      if (ticket !== latest.current) return;
      setList(next);
      setLoadError(null);
    } catch (error) {
      if (ticket === latest.current) setLoadError(messageOf(error, "Failed to load invites"));
    }
  }, []);

  useEffect(() => {
    void reload();
    void listInviteGroups().then(setGroups);
  }, [reload]);

  const usage = useMemo(() => labelUsage(list?.invites ?? []), [list]);
  const duplicates = likelyDuplicates(usage).length;
  const rows = list ? ledgerRows(list, filter) : [];
  const labels = [...new Set((list?.invites ?? []).map((i) => i.label).filter(Boolean))].sort();
  const now = Date.now();
  const panelProps = { usage, groups, defaults: list?.email_defaults ?? null, onIssued: () => void reload() };
  const listedWithAccounts = rows.flatMap((r) => (r.kind === "invite" && admitted(r.invite).length ? [r.invite] : []));
  const pickedInvites = (list?.invites ?? []).filter((i) => picked.has(i.id));

  const revoke = async (invite: Invite) => {
    if (revoking) return;
    setRevoking(invite.id);
    setRowError(null);
    try {
      await revokeInvite(invite.id);
      await reload();
    } catch (error) {
      setRowError(messageOf(error, "Failed to revoke invite"));
    } finally {
      setRevoking(null);
    }
  };

  const stats = list?.stats;
  return (
    <section
      data-component="InviteAdminDashboard"
      data-screen="InviteAdminRoute"
      className="mx-auto flex max-w-6xl flex-col gap-5 p-4 sm:p-6"
    >
      <div className="flex items-start justify-between gap-2">
        <div>
          <h1 className="type-heading-md">Invite codes</h1>
          <p data-part="header-stats" className="type-body-sm text-(--color-text-secondary)">
            {stats
              ? `${stats.total} codes issued, ${stats.redeemed} redeemed (${stats.redeemed_last_7_days} in the last 7 days), ${stats.password_grants} via site password`
              : "Loading invites…"}
          </p>
        </div>
        <Button variant="ghost" size="sm" aria-label="Close invite admin" onClick={() => navigate(-1)}>
          ✕
        </Button>
      </div>

      <div data-component="InviteComposer" className="flex flex-col gap-3">
        <div role="tablist" aria-label="Issue invites" className="flex flex-wrap gap-1">
          {TABS.map((name) => (
            <button
              key={name}
              type="button"
              role="tab"
              id={`invite-tab-${name}`}
              aria-selected={tab === name}
              aria-controls="invite-panel"
              tabIndex={tab === name ? 0 : -1}
              onClick={() => setTab(name)}
              onKeyDown={(e) => {
                const at = TABS.indexOf(tab);
                const step = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
                if (!step) return;
                e.preventDefault();
                const next = TABS[(at + step + TABS.length) % TABS.length]!;
                setTab(next);
                document.getElementById(`invite-tab-${next}`)?.focus();
              }}
              className={`type-label-md rounded px-3 py-1.5 ${tab === name ? "bg-(--color-card-bg-hover) text-(--color-text-primary)" : "text-(--color-text-secondary)"}`}
            >
              {name}
              {name === "Labels" && duplicates > 0 && (
                <span className="ml-1 rounded-full bg-(--color-state-warning-subtle) px-1.5 text-(--color-text-primary)">
                  {duplicates}
                </span>
              )}
            </button>
          ))}
        </div>
        <div id="invite-panel" role="tabpanel" aria-labelledby={`invite-tab-${tab}`}>
          {tab === "Email" && <InviteEmailPanel {...panelProps} />}
          {tab === "One-time" && <InviteMintPanel {...panelProps} />}
          {tab === "Reusable" && <InviteReusablePanel {...panelProps} />}
          {tab === "Labels" && <InviteLabelsPanel {...panelProps} />}
        </div>
      </div>

      <div data-component="InviteLedgerFilters" className="flex flex-col gap-2">
        <div role="group" aria-label="Status" className="flex flex-wrap gap-1">
          {STATUSES.map(([status, key]) => (
            <Button
              key={status}
              size="xs"
              variant={filter.status === status ? "primary" : "secondary"}
              aria-pressed={filter.status === status}
              onClick={() => setFilter({ ...filter, status })}
            >
              {status} {stats ? stats[key] : ""}
            </Button>
          ))}
        </div>
        <div className="grid gap-2 sm:grid-cols-4">
          <TextField
            label="Search"
            type="search"
            placeholder="Search code, label, email or redeemer…"
            value={filter.search}
            onChange={(search) => setFilter({ ...filter, search })}
          />
          <div className="flex flex-col gap-1">
            <label htmlFor="invite-label-filter" className="type-label-sm">
              Filter by label
            </label>
            <select
              id="invite-label-filter"
              value={labels.includes(filter.label) ? filter.label : ""}
              onChange={(e) => setFilter({ ...filter, label: e.target.value })}
              className={`${inputClass} h-10`}
            >
              <option value="">All labels</option>
              {labels.map((l) => (
                <option key={l} value={l}>
                  {l}
                </option>
              ))}
            </select>
          </div>
          <TextField
            label="minted"
            type="date"
            value={filter.from}
            onChange={(from) => setFilter({ ...filter, from })}
          />
          <TextField label="to" type="date" value={filter.to} onChange={(to) => setFilter({ ...filter, to })} />
        </div>
        <div>
          <Button size="xs" variant="ghost" onClick={() => setFilter({ ...filter, label: "", from: "", to: "" })}>
            clear
          </Button>
        </div>
      </div>

      {pickedInvites.length > 0 && <InviteCommunityBar invites={pickedInvites} onClear={() => setPicked(new Set())} />}

      {loadError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {loadError}
        </p>
      )}
      {rowError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {rowError}
        </p>
      )}
      {!list && !loadError && <p className="type-body-sm">Loading invites…</p>}
      {list && rows.length === 0 && <p className="type-body-sm">No matching invites</p>}
      {rows.length > 0 && (
        <div className="overflow-x-auto" tabIndex={0} role="region" aria-label="Invite ledger">
          <table className="type-body-sm w-full border-collapse text-left">
            <thead>
              <tr className="border-b border-(--color-border-default)">
                <th scope="col" className="p-2">
                  <input
                    type="checkbox"
                    aria-label="Select all listed accounts"
                    checked={listedWithAccounts.length > 0 && listedWithAccounts.every((i) => picked.has(i.id))}
                    onChange={(e) =>
                      setPicked(e.target.checked ? new Set(listedWithAccounts.map((i) => i.id)) : new Set())
                    }
                  />
                </th>
                {["Code", "Recipient", "Created", "Expires", "Redeemed by", "Status", "Actions"].map((h) => (
                  <th key={h} scope="col" className="p-2">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => {
                if (row.kind === "grant") {
                  const g = row.grant;
                  return (
                    <tr
                      key={`grant:${g.user.user_id}:${g.granted_at}`}
                      data-part="grant-row"
                      className="border-b border-(--color-border-subtle)"
                    >
                      <td className="p-2" />
                      <td className="p-2">site password</td>
                      <td className="p-2">-</td>
                      <td className="p-2">{shortDate(g.granted_at)}</td>
                      <td className="p-2">-</td>
                      <td className="p-2">
                        {personName(g.user)} {g.user.email ? `· ${g.user.email}` : ""} · {age(g.granted_at, now)}
                      </td>
                      <td className="p-2">password</td>
                      <td className="p-2" />
                    </tr>
                  );
                }
                const i = row.invite;
                const people = admitted(i);
                const live = canRevoke(i);
                return (
                  <tr
                    key={i.id}
                    data-invite-id={i.id}
                    className={`border-b border-(--color-border-subtle) align-top ${live ? "" : "opacity-70"}`}
                  >
                    <td className="p-2">
                      {people.length > 0 && (
                        <input
                          type="checkbox"
                          aria-label={`Select ${shownCode(i.code)}`}
                          checked={picked.has(i.id)}
                          onChange={(e) => {
                            const next = new Set(picked);
                            if (e.target.checked) next.add(i.id);
                            else next.delete(i.id);
                            setPicked(next);
                          }}
                        />
                      )}
                    </td>
                    <th scope="row" className="p-2 font-normal">
                      <div className="flex flex-col items-start gap-0.5">
                        <CopyButton text={shownCode(i.code)} label={shownCode(i.code)} done="copied" ms={1400} />
                        {i.label && (
                          <span title={i.notes || undefined}>
                            {i.label}
                            {i.notes ? " ?" : ""}
                          </span>
                        )}
                        {i.community && <span>joins {i.community.name ?? "a deleted group"}</span>}
                        {live && (
                          <CopyButton
                            text={joinLink(appOrigin, i.code)}
                            label="Copy link"
                            done="Link copied"
                            ms={1400}
                          />
                        )}
                        {live && i.community && (
                          <>
                            <Button size="xs" variant="ghost" onClick={() => setEditing({ invite: i, kind: "poster" })}>
                              Poster: {posterName(i.poster_settings)}
                            </Button>
                            <Button size="xs" variant="ghost" onClick={() => setEditing({ invite: i, kind: "card" })}>
                              Card: {cardName(i.card)}
                            </Button>
                          </>
                        )}
                      </div>
                    </th>
                    <td className="p-2">
                      {i.reusable
                        ? `reusable · ${i.redemption_count} of ${i.max_redemptions ?? "∞"} ${i.max_redemptions === 1 ? "account" : "accounts"}`
                        : (i.assigned_email ?? "-")}
                    </td>
                    <td className="p-2">
                      {shortDate(i.created_at)}
                      {i.created_by && <div>by {personName(i.created_by)}</div>}
                    </td>
                    <td className="p-2">
                      {shortDate(i.expires_at)}
                      {i.starts_at && <div>from {shortDate(i.starts_at)}</div>}
                    </td>
                    <td className="p-2">
                      {people.length === 0
                        ? "-"
                        : people.slice(0, 3).map((p) => (
                            <div key={p.user_id}>
                              <a
                                href={`/admin/dashboard?user=${encodeURIComponent(p.user_id)}`}
                                className="text-(--color-text-link) underline-offset-2 hover:underline"
                              >
                                {personName(p)}
                              </a>
                              {!i.reusable && i.email_mismatch && (
                                <span title={`Invited as ${i.assigned_email ?? ""}`}> different email</span>
                              )}{" "}
                              · {age(i.reusable ? p.granted_at : i.redeemed_at, now)}
                            </div>
                          ))}
                      {people.length > 3 && (
                        <button
                          type="button"
                          className="type-body-sm text-(--color-text-link) underline"
                          onClick={() => setListing(i)}
                        >
                          +{people.length - 3} more
                        </button>
                      )}
                    </td>
                    <td className="p-2" data-part="status">
                      {i.status}
                    </td>
                    <td className="p-2">
                      {live && (
                        <Button size="xs" variant="secondary" disabled={!!revoking} onClick={() => void revoke(i)}>
                          {revoking === i.id ? "Revoking…" : "Revoke"}
                        </Button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {editing && editing.invite.community && (
        <InviteLookEditors
          invite={editing.invite}
          kind={editing.kind}
          onSaved={() => void reload()}
          onClose={() => setEditing(null)}
        />
      )}
      {listing && <AdmittedList invite={listing} now={now} onClose={() => setListing(null)} />}
    </section>
  );
}

/** The poster picker or the card editor of one code in the ledger; a save is sent for that code. */
function InviteLookEditors({
  invite,
  kind,
  onSaved,
  onClose,
}: {
  invite: Invite;
  kind: "poster" | "card";
  onSaved: () => void;
  onClose: () => void;
}) {
  const target = { id: invite.community!.id, name: invite.community!.name ?? "a deleted group", code: invite.code };
  return kind === "poster" ? (
    <PosterPicker
      target={target}
      value={invite.poster_settings}
      onSave={async (next) => {
        await savePoster(invite.id, next);
        onSaved();
      }}
      onClose={onClose}
    />
  ) : (
    <CardEditor
      target={target}
      poster={invite.poster_settings}
      value={invite.card}
      onSave={async (next) => {
        await saveCard(invite.id, next);
        onSaved();
      }}
      onClose={onClose}
    />
  );
}

/** Every account a reusable code let in, with when. */
function AdmittedList({ invite, now, onClose }: { invite: Invite; now: number; onClose: () => void }) {
  const people = admitted(invite);
  const n = people.length;
  return (
    <Modal
      open
      onClose={onClose}
      id="invite-admitted"
      title={`${n} ${n === 1 ? "account" : "accounts"} admitted by ${shownCode(invite.code)}`}
    >
      <ul className="type-body-sm flex flex-col gap-1" data-part="admitted-list">
        {people.map((p) => (
          <li key={p.user_id}>
            <a
              href={`/admin/dashboard?user=${encodeURIComponent(p.user_id)}`}
              className="text-(--color-text-link) underline-offset-2 hover:underline"
            >
              {personName(p)}
            </a>{" "}
            · {age(p.granted_at, now)}
          </li>
        ))}
      </ul>
    </Modal>
  );
}

function InviteCommunityBar({ invites, onClear }: { invites: Invite[]; onClear: () => void }) {
  const [groups, setGroups] = useState<AdminGroup[] | null>(null);
  const [groupId, setGroupId] = useState("");
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const accounts = [...new Set(invites.flatMap((i) => admitted(i).map((p) => p.user_id)))];

  const loadGroups = useCallback(() => {
    listAdminGroups()
      .then(setGroups)
      .catch(() => setGroups([]));
  }, []);
  useEffect(loadGroups, [loadGroups]);

  const add = async () => {
    const group = groups?.find((g) => g.id === groupId);
    if (!group || busy) return;
    setBusy(true);
    setError(null);
    try {
      setResult(bulkAddLine(await addGroupMembers(group.id, accounts), group.name));
      loadGroups();
    } catch (e) {
      setError(messageOf(e, "Failed to add members"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      data-component="InviteCommunityBar"
      className="flex flex-wrap items-end gap-2 rounded border border-(--color-border-default) p-3"
    >
      <p className="type-label-md">
        {accounts.length} {accounts.length === 1 ? "account" : "accounts"} selected
      </p>
      <div className="flex flex-col gap-1">
        <label htmlFor="invite-bulk-group" className="type-label-sm">
          Group to add them to
        </label>
        <select
          id="invite-bulk-group"
          value={groupId}
          onChange={(e) => setGroupId(e.target.value)}
          className={`${inputClass} h-10`}
        >
          {groups === null ? (
            <option value="">Loading groups…</option>
          ) : (
            <>
              <option value="">Choose a group…</option>
              {groups.map((g) => (
                <option key={g.id} value={g.id}>
                  {g.name} ({g.member_count} {g.member_count === 1 ? "member" : "members"})
                </option>
              ))}
            </>
          )}
        </select>
      </div>
      <Button disabled={!groupId || busy} onClick={() => void add()}>
        {busy ? "Adding…" : "Add to group"}
      </Button>
      <Button variant="ghost" onClick={onClear}>
        clear selection
      </Button>
      {result && (
        <p data-part="bulk-result" className="type-body-sm w-full">
          {result}
        </p>
      )}
      {error && (
        <p role="alert" className="type-body-sm w-full text-(--color-state-error-strong)">
          {error}
        </p>
      )}
    </div>
  );
}

export default InviteAdminScreen;
