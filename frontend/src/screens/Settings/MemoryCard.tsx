/**
 * What the assistant remembers: its two switches, what the user told it (editable), what it
 * noticed by section, and what was forgotten lately (brought back within 30 days). One command
 * runs at a time and its answer is the new overview; a 409 means the item changed elsewhere, so
 * the overview is read again.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import {
  changeMemorySettings,
  loadMemory,
  MemoryCommandError,
  memoryDetails,
  noticedBySection,
  OperationIds,
  sendMemoryCommand,
  type MemoryCommand,
  type MemoryItem,
  type MemoryOverview,
} from "../../lib/settings/memory";
import { Button } from "../../ui/Button";
import { Switch } from "../../ui/fields/Switch";
import SurfaceCard from "../../ui/small/SurfaceCard";
import { MemoryEditor, type MemoryDraft } from "./components/MemoryEditor";

type Editing = { item: MemoryItem | null } | null;

function MemoryRow({
  item,
  details,
  busy,
  actions,
}: {
  item: MemoryItem;
  details: boolean;
  busy: boolean;
  actions: Array<[string, () => void]>;
}) {
  return (
    <li data-memory-item={item.id} className="flex flex-wrap items-start justify-between gap-2 py-2">
      <div className="min-w-0 flex-1">
        <p className="type-body-sm">{item.content}</p>
        {details && <p className="type-body-xs text-(--color-text-secondary)">{memoryDetails(item).join(" · ")}</p>}
      </div>
      <div className="flex gap-1">
        {actions.map(([label, run]) => (
          <Button
            key={label}
            variant="ghost"
            size="xs"
            disabled={busy}
            onClick={run}
            aria-label={`${label}: ${item.content}`}
          >
            {label}
          </Button>
        ))}
      </div>
    </li>
  );
}

export function MemoryCard() {
  const [overview, setOverview] = useState<MemoryOverview | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);
  const ids = useRef(new OperationIds());

  const reload = useCallback(async () => {
    setLoadFailed(false);
    try {
      setOverview(await loadMemory());
    } catch {
      setLoadFailed(true);
    }
  }, []);
  useEffect(() => {
    void reload();
  }, [reload]);

  /** Runs one command; true when it went through. */
  const run = async (command: MemoryCommand): Promise<boolean> => {
    if (busy) return false;
    setBusy(true);
    setError(null);
    try {
      const next = await sendMemoryCommand(command, ids.current.idFor(command));
      ids.current.succeeded(command);
      setOverview(next);
      return true;
    } catch (failure) {
      const status = failure instanceof MemoryCommandError ? failure.status : 0;
      setError(
        failure instanceof MemoryCommandError
          ? failure.message
          : "Couldn't save that. Check your connection and try again.",
      );
      if (status === 409) await reload();
      return false;
    } finally {
      setBusy(false);
    }
  };

  const toggle = async (key: "learning_enabled" | "recall_enabled", on: boolean) => {
    if (!overview || busy) return;
    const before = overview;
    setOverview({ ...overview, [key]: on });
    setBusy(true);
    setError(null);
    try {
      await changeMemorySettings({ [key]: on });
    } catch (failure) {
      setOverview(before);
      setError(failure instanceof Error ? failure.message : "Couldn't save that. Check your connection and try again.");
    } finally {
      setBusy(false);
    }
  };

  const save = async (draft: MemoryDraft) => {
    const item = editing?.item;
    const edits = {
      content: draft.content,
      conditions: draft.conditions,
      expires_on: draft.expiresOn,
      time_zone: draft.timeZone,
    };
    const command: MemoryCommand = item
      ? { action: "edit", item_id: item.id, expected_version: item.version, ...edits }
      : { action: "add", kind: draft.kind, ...edits };
    if (await run(command)) setEditing(null);
  };

  const versioned = (action: "forget" | "restore", item: MemoryItem) => () =>
    void run({ action, item_id: item.id, expected_version: item.version });

  return (
    <SurfaceCard title="What Pelloch remembers" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-4">
        {loadFailed && !overview && (
          <div className="flex flex-col items-start gap-2">
            <p role="alert" className="type-body-sm">
              Couldn't load what Pelloch remembers.
            </p>
            <Button size="sm" variant="secondary" onClick={() => void reload()}>
              Try again
            </Button>
          </div>
        )}
        {overview && (
          <>
            <div className="flex flex-col gap-2">
              <Switch
                label="Learn from what you say and do"
                checked={overview.learning_enabled}
                disabled={busy}
                onChange={(on) => void toggle("learning_enabled", on)}
              />
              <Switch
                label="Use what Pelloch remembers"
                checked={overview.recall_enabled}
                disabled={busy}
                onChange={(on) => void toggle("recall_enabled", on)}
              />
            </div>
            <section aria-labelledby="memory-told" className="flex flex-col gap-1">
              <h3 id="memory-told" className="type-label-md">
                You told Pelloch
              </h3>
              <ul className="divide-y divide-(--color-border-subtle)">
                {overview.told.map((item) => (
                  <MemoryRow
                    key={item.id}
                    item={item}
                    details
                    busy={busy}
                    actions={[
                      ["Edit", () => setEditing({ item })],
                      ["Forget", versioned("forget", item)],
                    ]}
                  />
                ))}
              </ul>
              <div>
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => setEditing({ item: null })}>
                  Tell Pelloch something
                </Button>
              </div>
            </section>
            {noticedBySection(overview.noticed).map(({ section, label, items }) => (
              <section key={section} aria-labelledby={`memory-${section}`} className="flex flex-col gap-1">
                <h3 id={`memory-${section}`} className="type-label-md">
                  Pelloch noticed: {label.toLowerCase()}
                </h3>
                <ul className="divide-y divide-(--color-border-subtle)">
                  {items.map((item) => (
                    <MemoryRow
                      key={item.id}
                      item={item}
                      details={section === "teaching"}
                      busy={busy}
                      actions={[["Forget", versioned("forget", item)]]}
                    />
                  ))}
                </ul>
              </section>
            ))}
            {overview.forgotten.length > 0 && (
              <section aria-labelledby="memory-forgotten" className="flex flex-col gap-1">
                <h3 id="memory-forgotten" className="type-label-md">
                  Forgotten lately
                </h3>
                <p className="type-body-xs text-(--color-text-secondary)">You can bring these back for 30 days.</p>
                <ul className="divide-y divide-(--color-border-subtle)">
                  {overview.forgotten.map((item) => (
                    <MemoryRow
                      key={item.id}
                      item={item}
                      details={false}
                      busy={busy}
                      actions={[["Bring back", versioned("restore", item)]]}
                    />
                  ))}
                </ul>
              </section>
            )}
          </>
        )}
        {error && !editing && (
          <p role="alert" className="type-body-xs">
            {error}
          </p>
        )}
      </div>
      {editing && (
        <MemoryEditor
          item={editing.item}
          busy={busy}
          error={error}
          onSave={(draft) => void save(draft)}
          onClose={() => {
            setEditing(null);
            setError(null);
          }}
        />
      )}
    </SurfaceCard>
  );
}
