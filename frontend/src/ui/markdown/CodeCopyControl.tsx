import { useCopy } from "./copy";

export interface CodeCopyControlProps {
  code: string;
  /** The language's display name; none for plain text. */
  label?: string | null;
  editable?: boolean;
  affordanceId?: string;
  className?: string;
}

/** The copy button of a code block, with its language label. */
export function CodeCopyControl({
  code,
  label,
  editable = false,
  affordanceId = "code-snippet.copy",
  className,
}: CodeCopyControlProps) {
  const { copied, copy } = useCopy(code);
  const shown = label ? `${label}${editable ? " (editable)" : ""}` : null;
  const name = copied ? "Code copied" : label ? `Copy ${label} code` : "Copy code";
  return (
    <div data-component="CodeCopyControl" className={className ?? "flex items-center gap-2"}>
      {shown && <span className="type-label-sm select-none">{shown}</span>}
      <button
        type="button"
        aria-label={name}
        title={copied ? "Copied" : "Copy code"}
        data-affordance-id={affordanceId}
        data-affordance-action="click"
        data-copied={copied ? "true" : "false"}
        className="type-label-sm rounded px-1.5 py-0.5 hover:underline focus-visible:outline"
        onClick={() => void copy()}
      >
        {copied ? "Copied" : "Copy"}
      </button>
    </div>
  );
}
