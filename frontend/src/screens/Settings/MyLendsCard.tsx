/**
 * "Apps you lend": each lend's receipt (the app and group, its jobs, its terms and its recent
 * uses), with Edit (the lends client's narrowing dialog) and Stop (after a confirmation).
 */
import { useCallback, useEffect, useState } from "react";
import { lendScopes, toolLabel, lendUseDetails, type Lend } from "../../lib/settings/lend-receipt";
import { Button } from "../../ui/Button";
import { relativeTime } from "../../ui/dates/relative-time";
import { Modal } from "../../ui/overlays/Modal";
import SurfaceCard from "../../ui/small/SurfaceCard";
import type { LendsSource } from "./lends-source";

const until = (at: string) =>
  new Date(at).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });

function LendReceipt({ lend, onEdit, onStop }: { lend: Lend; onEdit: () => void; onStop: () => void }) {
  return (
    <li data-component="LendReceipt" className="flex flex-col gap-2 py-3">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h3 className="type-heading-xs">{lend.app_name}</h3>
          <p className="type-body-sm text-(--color-text-secondary)">{lend.group}</p>
        </div>
        <div className="flex gap-1">
          <Button size="xs" variant="secondary" onClick={onEdit} aria-label={`Edit ${lend.app_name} in ${lend.group}`}>
            Edit
          </Button>
          <Button size="xs" variant="ghost" onClick={onStop} aria-label={`Stop ${lend.app_name} in ${lend.group}`}>
            Stop
          </Button>
        </div>
      </div>
      {lend.jobs.length > 0 && <p className="type-body-sm">{lend.jobs.map((j) => j.title).join(", ")}</p>}
      <ul className="type-body-xs flex flex-col gap-0.5 text-(--color-text-secondary)">
        {lend.tools.map((tool) => (
          <li key={tool}>{toolLabel(tool, lend.app_name)}</li>
        ))}
        {lendScopes(lend).map((scope) => (
          <li key={scope}>{scope}</li>
        ))}
        {lend.for_whom === "lender" && <li>Only you see results</li>}
        {lend.until && <li>Until {until(lend.until)}</li>}
      </ul>
      {lend.uses.length === 0 ? (
        <p className="type-body-xs text-(--color-text-secondary)">Not used yet.</p>
      ) : (
        <ul className="type-body-xs flex flex-col gap-0.5">
          {lend.uses.map((use) => {
            const { outcome, note, inputs } = lendUseDetails(use);
            return (
              <li key={`${use.tool}-${use.created_at}`}>
                {toolLabel(use.tool, lend.app_name)} · {outcome} · {relativeTime(use.created_at)}
                {note}
                {inputs && ` · ${inputs}`}
              </li>
            );
          })}
        </ul>
      )}
    </li>
  );
}

export function MyLendsCard({ source }: { source: LendsSource }) {
  const [lends, setLends] = useState<Lend[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Lend | null>(null);
  const [stopping, setStopping] = useState<Lend | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => {
    setError(null);
    source
      .list()
      .then(setLends)
      .catch(() => setError("Couldn't load what you lend. Try again in a moment."));
  }, [source]);
  useEffect(load, [load]);

  const stop = async () => {
    if (!stopping) return;
    setBusy(true);
    try {
      setLends(await source.end(stopping));
      setStopping(null);
      setError(null);
    } catch {
      setError("This lend couldn't be stopped. Try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <SurfaceCard title="Apps you lend" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-2">
        {lends && (
          <ul className="divide-y divide-(--color-border-subtle)">
            {lends.map((lend) => (
              <LendReceipt
                key={`${lend.community_id}/${lend.app}`}
                lend={lend}
                onEdit={() => setEditing(lend)}
                onStop={() => setStopping(lend)}
              />
            ))}
          </ul>
        )}
        {error && (
          <p role="alert" className="type-body-sm">
            {error}
          </p>
        )}
      </div>
      {editing &&
        source.editor(editing, (next) => {
          if (next) setLends(next);
          setEditing(null);
        })}
      {stopping && (
        <Modal
          open
          onClose={() => !busy && setStopping(null)}
          id="lend-stop"
          title={`Stop lending ${stopping.app_name}?`}
          footer={
            <div className="flex justify-end gap-2">
              <Button variant="ghost" disabled={busy} onClick={() => setStopping(null)}>
                Cancel
              </Button>
              <Button variant="danger" loading={busy} disabled={busy} onClick={() => void stop()}>
                Stop
              </Button>
            </div>
          }
        >
          <p className="type-body-sm">Every job in {stopping.group} loses it now. To lend it again, ask Coach there.</p>
        </Modal>
      )}
    </SurfaceCard>
  );
}
