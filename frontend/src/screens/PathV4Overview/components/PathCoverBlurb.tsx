import { useState } from "react";
import { loadPathSummary } from "../../../lib/paths/client";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { Markdown } from "../../../ui/markdown";

/** The path's cover; opening it reads the path's blurb, once. */
export function PathCoverBlurb({ path }: { path: LearningPathRecord }) {
  const [open, setOpen] = useState(false);
  const [summary, setSummary] = useState<string | null>(null);
  const toggle = () => {
    setOpen(!open);
    if (summary === null) void loadPathSummary(path.id).then(setSummary);
  };
  return (
    <div data-component="PathCoverBlurb" className="flex flex-col gap-2">
      <button
        type="button"
        aria-expanded={open}
        onClick={toggle}
        className="type-label-md flex items-center gap-3 rounded-lg border border-(--color-divider-subtle) p-2 text-left"
      >
        {path.cover_image_url && <img src={path.cover_image_url} alt="" className="h-16 w-12 rounded object-cover" />}
        <span>About this path</span>
      </button>
      {open && (
        <div className="type-body-sm rounded-lg bg-(--color-scrim-5) p-3">
          {summary === null ? (
            <p role="status">Reading the blurb</p>
          ) : summary ? (
            <Markdown>{summary}</Markdown>
          ) : (
            <p>Nothing written about this path yet.</p>
          )}
        </div>
      )}
    </div>
  );
}
