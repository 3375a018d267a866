/**
 * Adding or editing one thing the assistant should remember: its kind (when added), the text, up
 * to three "Only when" lines, and a last day from today on.
 */
import { useState } from "react";
import {
  browserTimeZone,
  conditionLines,
  localDay,
  MEMORY_KINDS,
  MEMORY_TEXT_MAX,
  type MemoryItem,
  type MemoryKind,
} from "../../../lib/settings/memory";
import { Button } from "../../../ui/Button";
import { SelectField } from "../../../ui/fields/SelectField";
import { TextArea } from "../../../ui/fields/TextArea";
import { TextInput } from "../../../ui/fields/TextInput";
import { Modal } from "../../../ui/overlays/Modal";

export interface MemoryDraft {
  kind: MemoryKind;
  content: string;
  conditions: string[];
  expiresOn: string | null;
  timeZone: string;
}

export function MemoryEditor({
  item,
  busy,
  error,
  onSave,
  onClose,
}: {
  item: MemoryItem | null;
  busy: boolean;
  error: string | null;
  onSave: (draft: MemoryDraft) => void;
  onClose: () => void;
}) {
  const today = localDay(new Date());
  const [kind, setKind] = useState<MemoryKind>(item?.kind ?? "preference");
  const [content, setContent] = useState(item?.content ?? "");
  const [when, setWhen] = useState((item?.conditions ?? []).join("\n"));
  const [tooMany, setTooMany] = useState(false);
  const [until, setUntil] = useState(item?.expires_at ? localDay(new Date(item.expires_at)) : "");
  const lines = conditionLines(when) ?? [];
  const untilOk = !until || until >= today;
  const ready = content.trim() !== "" && untilOk && !busy;

  return (
    <Modal
      open
      onClose={onClose}
      id="memory-editor"
      title={item ? "Edit what Pelloch remembers" : "Tell Pelloch something"}
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button
            disabled={!ready}
            loading={busy}
            onClick={() =>
              onSave({
                kind,
                content: content.trim(),
                conditions: lines,
                expiresOn: until || null,
                timeZone: browserTimeZone(),
              })
            }
          >
            Save
          </Button>
        </div>
      }
    >
      <div data-component="MemoryEditor" className="flex flex-col gap-3">
        {!item && (
          <label className="flex flex-col gap-1">
            <span className="type-label-md">Kind</span>
            <SelectField
              value={kind}
              onChange={(e) => setKind(e.target.value as MemoryKind)}
              options={MEMORY_KINDS.map(({ kind: value, label }) => ({ value, label }))}
            />
          </label>
        )}
        <label className="flex flex-col gap-1">
          <span className="type-label-md">What Pelloch should remember</span>
          <TextArea value={content} maxLength={MEMORY_TEXT_MAX} rows={3} onChange={(e) => setContent(e.target.value)} />
        </label>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Only when</span>
          <TextArea
            value={when}
            rows={3}
            aria-describedby="memory-when-hint"
            onChange={(e) => {
              // A fourth line is refused: the text stays as it was.
              const refused = conditionLines(e.target.value) === null;
              setTooMany(refused);
              if (!refused) setWhen(e.target.value);
            }}
          />
          <span id="memory-when-hint" className="type-body-xs text-(--color-text-secondary)">
            {tooMany ? "Keep it to 3." : "One situation a line."}
          </span>
        </label>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Until</span>
          <TextInput type="date" min={today} value={until} onChange={(e) => setUntil(e.target.value)} />
        </label>
        {error && (
          <p role="alert" className="type-body-xs">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
