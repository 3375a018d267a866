/**
 * What Pelloch can do in one app: read only or read and change, its tools by tier and the notes
 * switch. Each change shows at once and is rolled back when the service refuses it.
 */
import { useEffect, useState } from "react";
import {
  ACCESS_FAILED,
  ACCESS_LOAD_FAILED,
  loadAppAccess,
  setAppAccess,
  setAppNotes,
  toolGroups,
  type AccessLevel,
  type AppAccess,
  type ToolGroup,
} from "../../../lib/integrations/app-access";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { Switch } from "../../../ui/fields/Switch";
import { SegmentedControl } from "../../../ui/SegmentedControl";
import { Notice } from "../../../ui/Surfaces";

export function AppAccessPanel({ toolkit, name }: { toolkit: string; name: string }) {
  const [access, setAccess] = useState<AppAccess | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setAccess(null);
    loadAppAccess(toolkit).then(
      (answer) => live && setAccess(answer),
      () => live && setLoadFailed(true),
    );
    return () => {
      live = false;
    };
  }, [toolkit]);

  /** Shows `next` at once and puts `before` back if the save fails. */
  const change = async (next: AppAccess, save: () => Promise<void>) => {
    const before = access;
    setAccess(next);
    setError(null);
    try {
      await save();
    } catch {
      setAccess(before);
      setError(ACCESS_FAILED);
    }
  };

  if (loadFailed) return <Notice tone="error">{ACCESS_LOAD_FAILED}</Notice>;
  if (!access) return null;
  return (
    <section
      data-component="AppAccessPanel"
      aria-label={`What Pelloch can do in ${name}`}
      className="flex flex-col gap-3"
    >
      <h3 className="type-label-md">What Pelloch can do in {name}</h3>
      <SegmentedControl<AccessLevel>
        label={`Access to ${name}`}
        value={access.access}
        options={[
          { value: "read", label: "Read only" },
          { value: "write", label: "Read and change" },
        ]}
        onChange={(level) => {
          if (level !== access.access) void change({ ...access, access: level }, () => setAppAccess(toolkit, level));
        }}
      />
      {error && <Notice tone="error">{error}</Notice>}
      {toolGroups(access).map((group) => (
        <ToolGroupView key={group.tier} group={group} />
      ))}
      {access.notes.connected && (
        <Switch
          checked={access.notes.enabled}
          label={`Keep notes from ${name}`}
          description={`Pelloch reads what's new in ${name} and keeps short notes, like orders, bills and deadlines, so it can answer later. They stay in your workspace.`}
          onChange={(enabled) =>
            void change({ ...access, notes: { ...access.notes, enabled } }, () => setAppNotes(toolkit, enabled))
          }
        />
      )}
    </section>
  );
}

function ToolGroupView({ group }: { group: ToolGroup }) {
  const [shown, setShown] = useState(false);
  const listId = `tools-${group.tier}`;
  return (
    <div
      data-tier={group.tier}
      data-dimmed={group.dimmed || undefined}
      className={cn("flex flex-col gap-1", group.dimmed && "opacity-60")}
    >
      <div className="flex items-center gap-2">
        <span className="type-label-md flex-1">
          {group.title} <span className="text-(--color-text-secondary)">{group.tools.length}</span>
        </span>
        <Button
          size="xs"
          variant="ghost"
          aria-expanded={shown}
          aria-controls={listId}
          onClick={() => setShown((s) => !s)}
        >
          {shown ? "Hide" : "Show"}
        </Button>
      </div>
      <p className="type-body-xs text-(--color-text-secondary)">{group.note}</p>
      {shown && (
        <ul id={listId} className="flex flex-wrap gap-1">
          {group.tools.map((tool) => (
            <li
              key={tool.tool}
              title={tool.reason ?? undefined}
              className="type-body-xs rounded bg-(--color-surface-sunken) px-1.5 py-0.5"
            >
              {tool.name}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
