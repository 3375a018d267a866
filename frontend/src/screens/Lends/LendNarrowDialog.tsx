import { useEffect, useState } from "react";
import { coachStore, loadCoach } from "../../lib/coach";
import { failureMessage } from "../../lib/core/api-error";
import { applyLendEdit, draftOf, localDay, planLendEdit, type LendDraft, type OwnLend } from "../../lib/lends";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";

const FAILED = "Didn't go through. Try again.";
const human = (name: string) => name.replace(/_/g, " ");

function toggled(list: string[], value: string, on: boolean): string[] {
  return on ? [...list.filter((x) => x !== value), value] : list.filter((x) => x !== value);
}

function Check({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange(on: boolean): void;
  disabled?: boolean;
}) {
  return (
    <label className="type-body-sm flex items-center gap-2">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

/**
 * Narrowing one of the viewer's lends: keep some of its actions, places and input values, keep it
 * for the lender only, end it on a day, or stop its jobs. Every argument is shown in full; the
 * service gets only what changed, and a refusal is shown instead of any request.
 */
export function LendNarrowDialog({
  lend,
  open,
  onClose,
  onSaved,
  now = () => new Date(),
}: {
  lend: OwnLend;
  open: boolean;
  onClose(): void;
  /** The viewer's lends after the change. */
  onSaved(lends: OwnLend[]): void;
  now?: () => Date;
}) {
  const [draft, setDraft] = useState<LendDraft>(() => draftOf(lend));
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The title names the group's coach by its own name, read once when no page has it yet.
  const coachName = coachStore((s) => s.profiles[lend.community_id]?.name) ?? "Coach";
  const known = coachStore((s) => !!s.profiles[lend.community_id]);
  useEffect(() => {
    if (open && !known) void loadCoach(lend.community_id).catch(() => {});
  }, [open, known, lend.community_id]);
  useEffect(() => {
    if (open) {
      setDraft(draftOf(lend));
      setProblem(null);
    }
  }, [open, lend]);
  const change = (next: Partial<LendDraft>) => {
    setProblem(null);
    setDraft((d) => ({ ...d, ...next }));
  };
  const name = lend.app_name || lend.app;

  const save = async () => {
    const edit = planLendEdit(lend, draft, now());
    if (edit.kind === "refused") {
      setProblem(edit.reason);
      return;
    }
    if (edit.kind === "none") {
      onClose();
      return;
    }
    setBusy(true);
    try {
      const lends = await applyLendEdit(lend, edit);
      if (lends) onSaved(lends);
      onClose();
    } catch (error) {
      setProblem(failureMessage(error, FAILED));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      id="lend-narrow"
      title={`What ${coachName} can do with your ${name}`}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy} affordanceId="lend-narrow.cancel">
            Cancel
          </Button>
          <Button variant="primary" onClick={() => void save()} disabled={busy} affordanceId="lend-narrow.save">
            {busy ? "Saving…" : "Save"}
          </Button>
        </>
      }
    >
      <div data-component="LendNarrowDialog" className="flex flex-col gap-3">
        <fieldset className="flex flex-col gap-1">
          <legend className="type-label-sm">Actions</legend>
          {lend.tools.map((tool) => (
            <Check
              key={tool}
              label={human(tool)}
              checked={draft.tools.includes(tool)}
              onChange={(on) => change({ tools: toggled(draft.tools, tool, on) })}
            />
          ))}
        </fieldset>
        {lend.places.length > 0 && (
          <fieldset className="flex flex-col gap-1">
            <legend className="type-label-sm">Places</legend>
            {lend.places.map((place) => (
              <Check
                key={place.id}
                label={place.label || place.id}
                checked={draft.places.includes(place.id)}
                onChange={(on) => change({ places: toggled(draft.places, place.id, on) })}
              />
            ))}
          </fieldset>
        )}
        {Object.entries(lend.inputs).map(([input, values]) => (
          <fieldset key={input} className="flex flex-col gap-1">
            <legend className="type-label-sm">{human(input)}</legend>
            {values.map((value) => (
              <Check
                key={value}
                label={value}
                checked={(draft.inputs[input] ?? []).includes(value)}
                onChange={(on) =>
                  change({ inputs: { ...draft.inputs, [input]: toggled(draft.inputs[input] ?? [], value, on) } })
                }
              />
            ))}
          </fieldset>
        ))}
        <Check
          label="Only when I ask"
          checked={draft.forWhom === "lender"}
          disabled={lend.for_whom === "lender"}
          onChange={(on) => change({ forWhom: on ? "lender" : "group" })}
        />
        <div className="flex flex-col gap-1">
          <Check
            label="End on a day"
            checked={draft.untilDay !== null}
            onChange={(on) => change({ untilDay: on ? "" : null })}
          />
          {draft.untilDay !== null && (
            <label className="type-body-sm flex items-center gap-2">
              Last day
              <input
                type="date"
                min={localDay(now())}
                value={draft.untilDay}
                onChange={(e) => change({ untilDay: e.target.value })}
              />
            </label>
          )}
        </div>
        {lend.jobs.length > 0 && (
          <fieldset className="flex flex-col gap-1">
            <legend className="type-label-sm">Jobs (stopping every job takes the lend back)</legend>
            {lend.jobs.map((job) => (
              <Check
                key={job.id}
                label={`Stop ${job.id}`}
                checked={draft.dropJobs.includes(job.id)}
                onChange={(on) => change({ dropJobs: toggled(draft.dropJobs, job.id, on) })}
              />
            ))}
          </fieldset>
        )}
        {problem && (
          <p role="alert" className="type-body-sm text-(--color-state-error-default)">
            {problem}
          </p>
        )}
      </div>
    </Modal>
  );
}
