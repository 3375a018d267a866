import { useState } from "react";
import { createCollection } from "../../../lib/captures/client";
import { captureTitle, byNewest } from "../../../lib/captures/display";
import type { Capture, CaptureCollection } from "../../../lib/captures/records";
import { tagCaptures } from "../../../lib/captures/store";
import { Button } from "../../../ui/Button";
import { Checkbox } from "../../../ui/fields/Checkbox";
import { TextInput } from "../../../ui/fields/TextInput";
import { Modal } from "../../../ui/overlays/Modal";

const MIN_MEMBERS = 2;
const NAME_MAX = 120;

/** Two steps: pick at least two bookmarks, then name the collection. */
export function CaptureGroupCreateDialog({
  open,
  captures,
  onClose,
  onCreated,
}: {
  open: boolean;
  captures: Capture[];
  onClose: () => void;
  onCreated: (collection: CaptureCollection) => void;
}) {
  const [chosen, setChosen] = useState<string[]>([]);
  const [step, setStep] = useState<"pick" | "name">("pick");
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    setChosen([]);
    setStep("pick");
    setName("");
    setError(null);
    onClose();
  };
  const create = async () => {
    if (busy || !name.trim()) return;
    setBusy(true);
    setError(null);
    try {
      const made = await createCollection(name.trim(), chosen);
      tagCaptures(chosen, made.waypoint);
      onCreated(made);
      close();
    } catch (failure) {
      setError((failure as Error).message);
    } finally {
      setBusy(false);
    }
  };
  const toggle = (id: string) =>
    setChosen((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  return (
    <Modal
      open={open}
      onClose={close}
      id="capture-group-create"
      title={step === "pick" ? "New collection" : "Name this collection"}
      footer={
        step === "pick" ? (
          <Button
            disabled={chosen.length < MIN_MEMBERS}
            onClick={() => setStep("name")}
            affordanceId="capture-group.continue"
          >
            Continue with {chosen.length}
          </Button>
        ) : (
          <div className="flex gap-2">
            <Button variant="secondary" onClick={() => setStep("pick")} affordanceId="capture-group.back">
              Back
            </Button>
            <Button disabled={busy || !name.trim()} onClick={() => void create()} affordanceId="capture-group.create">
              {busy ? "Creating…" : "Create collection"}
            </Button>
          </div>
        )
      }
    >
      <div data-component="CaptureGroupCreateDialog" className="flex flex-col gap-3">
        {step === "pick" ? (
          <>
            <p className="type-body-sm">Pick the bookmarks that belong together. Choose at least {MIN_MEMBERS}.</p>
            <ul className="flex max-h-80 flex-col gap-1 overflow-y-auto">
              {[...captures].sort(byNewest).map((c) => (
                <li key={c.id}>
                  <Checkbox checked={chosen.includes(c.id)} onChange={() => toggle(c.id)} label={captureTitle(c)} />
                </li>
              ))}
            </ul>
          </>
        ) : (
          <>
            <p className="type-body-sm">
              {chosen.length} bookmarks. The name is what the group&apos;s cover art gets drawn from.
            </p>
            <TextInput
              autoFocus
              value={name}
              maxLength={NAME_MAX}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") void create();
              }}
              placeholder="Deep learning papers"
              aria-label="Collection name"
              affordanceId="capture-group.name"
            />
          </>
        )}
        {error && (
          <p role="alert" className="type-body-xs text-(--color-red-600)">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
