import { useState } from "react";

/** The editor a sent message turns into; saving sends the new text in its place. */
export function InlineEditor({
  initial,
  onSave,
  onCancel,
}: {
  initial: string;
  onSave(text: string): void;
  onCancel(): void;
}) {
  const [text, setText] = useState(initial);
  return (
    <div data-component="InlineEditor" className="flex w-full flex-col gap-1">
      <textarea
        aria-label="Edit message"
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") onCancel();
          if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            if (text.trim()) onSave(text);
          }
        }}
        className="min-h-16 w-full rounded border p-2"
      />
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" disabled={!text.trim()} onClick={() => onSave(text)}>
          Save
        </button>
      </div>
    </div>
  );
}
