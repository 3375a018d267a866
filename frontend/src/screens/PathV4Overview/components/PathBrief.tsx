import { useState } from "react";

/** The goal as the learner wrote it, two lines until unfolded. */
export function PathBrief({ goal }: { goal: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div data-component="PathBrief" className="flex flex-col items-start gap-1">
      <p className={open ? "type-body-md" : "type-body-md line-clamp-2"}>{goal}</p>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="type-body-sm text-(--color-text-link)"
      >
        {open ? "Less" : "The full brief"}
      </button>
    </div>
  );
}
