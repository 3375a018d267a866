/** A recorded payload as text: JSON formatted, long text clipped until asked for in full. */
import { useState } from "react";
import { Button } from "../../ui/Button";

const CLIP = 1_200;

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value, null, 2) ?? String(value);
  } catch {
    return String(value);
  }
}

export function PayloadText({ value }: { value: unknown }) {
  const [all, setAll] = useState(false);
  const text = asText(value);
  const long = text.length > CLIP;
  return (
    <div className="flex flex-col items-start gap-1">
      <pre className="type-body-sm max-w-full overflow-x-auto rounded bg-(--color-surface-sunken) p-2 break-words whitespace-pre-wrap">
        {long && !all ? `${text.slice(0, CLIP)}…` : text}
      </pre>
      {long && (
        <Button size="xs" variant="ghost" onClick={() => setAll(!all)}>
          {all ? "Show less" : `Show all ${text.length.toLocaleString()} characters`}
        </Button>
      )}
    </div>
  );
}
