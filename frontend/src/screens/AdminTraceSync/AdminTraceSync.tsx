/** The health of the coding-session copying that people's collectors do: tiles and three tables. */
import { useCallback, useEffect, useState } from "react";
import { ApiError } from "../../lib/core/api";
import { ago, deviceLabel, loadSyncHealth, type SyncHealth } from "../../lib/admin/traces";
import { Button } from "../../ui/Button";

const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v.toLocaleString() : "0");
const t = (v: unknown) => (typeof v === "string" || typeof v === "number" ? String(v) : "");

function Table({ title, head, rows }: { title: string; head: string[]; rows: string[][] }) {
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h2 className="type-heading-sm">{title}</h2>
      {rows.length === 0 ? (
        <p className="type-body-sm text-(--color-text-secondary)">None.</p>
      ) : (
        <div className="overflow-x-auto" tabIndex={0} role="region" aria-label={`${title} table`}>
          <table className="type-body-sm w-full border-collapse text-left">
            <thead>
              <tr className="border-b border-(--color-border-default)">
                {head.map((h) => (
                  <th key={h} scope="col" className="p-2">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => (
                <tr key={i} className="border-b border-(--color-border-subtle)">
                  {r.map((cell, j) => (
                    <td key={j} className="p-2">
                      {cell}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

function AdminTraceSync() {
  const [health, setHealth] = useState<SyncHealth | null>(null);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      setHealth(await loadSyncHealth());
      setError(null);
    } catch (e) {
      setError(e instanceof ApiError || e instanceof Error ? e.message : String(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const now = Date.now();
  const totals = health?.totals ?? {};
  const tiles: Array<[string, string]> = [
    ["Copied sessions", n(totals.mirrored_sessions)],
    ["Copied in 24h", n(totals.mirrors_24h)],
    ["Last copy", ago(totals.last_mirror_at, now)],
    ["Waiting for search", n(totals.index_pending)],
    ["Oldest waiting", ago(totals.oldest_index_pending_at, now)],
    ["Search failures", n(totals.index_failed)],
    ["Refused sessions", n(totals.sync_failures)],
  ];

  return (
    <section
      data-component="AdminTraceSync"
      data-screen="AdminTraceSync"
      className="mx-auto flex max-w-6xl flex-col gap-4 p-4 sm:p-6"
    >
      <div className="flex items-baseline justify-between gap-2">
        <h1 className="type-heading-md">Trace sync</h1>
        <Button size="sm" variant="secondary" onClick={() => void load()}>
          Refresh
        </Button>
      </div>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          Trace sync health couldn't be loaded: {error}
        </p>
      )}
      {!health && !error && <p className="type-body-sm">Loading…</p>}
      {health && (
        <>
          <dl data-part="tiles" className="grid grid-cols-2 gap-2 sm:grid-cols-4">
            {tiles.map(([label, value]) => (
              <div key={label} className="rounded border border-(--color-border-subtle) p-3">
                <dt className="type-label-sm">{label}</dt>
                <dd className="type-heading-sm">{value}</dd>
              </div>
            ))}
          </dl>
          <Table
            title="Devices"
            head={[
              "Person",
              "Device",
              "Seen",
              "Sessions",
              "24h",
              "Last copy",
              "Search waiting",
              "Search failed",
              "Refused",
            ]}
            rows={health.devices.map((d) => [
              t(d.username) || "unknown",
              deviceLabel(d),
              ago(d.last_seen_at, now),
              n(d.mirrored_sessions),
              n(d.mirrors_24h),
              ago(d.last_mirror_at, now),
              n(d.index_pending),
              n(d.index_failed),
              n(d.sync_failures),
            ])}
          />
          <Table
            title="Why sessions were refused"
            head={["Status", "Reason", "Sessions", "Devices", "Last"]}
            rows={health.failure_reasons.map((f) => [
              t(f.status_code),
              t(f.reason),
              n(f.sessions),
              n(f.devices),
              ago(f.last_failed_at, now),
            ])}
          />
          <Table
            title="Search index errors"
            head={["Error", "Sessions"]}
            rows={health.index_errors.map((e) => [t(e.error), n(e.sessions)])}
          />
        </>
      )}
    </section>
  );
}

export default AdminTraceSync;
