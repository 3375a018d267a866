import { useState } from "react";
import { encodePathSegment } from "../../../lib/core/api-path";
import { setWorkDialog } from "../../../lib/layout/work-menu";
import { derivePathTitle } from "../../../lib/paths/title";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { Icon } from "../../../ui/icons/Icon";
import { ContextMenu } from "../../../ui/overlays/ContextMenu";

/** "More for this path": rename and delete, through the shelf's own dialogs. */
export function PathActions({ path, label = "More for this path" }: { path: LearningPathRecord; label?: string }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const row = {
    key: `path:${path.id}`,
    kind: "path" as const,
    id: path.id,
    title: derivePathTitle(path),
    muted: !!path.notifications_muted,
    href: `/learn/v4/${encodePathSegment(path.id)}`,
  };
  return (
    <>
      <button
        type="button"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={at !== null}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          setAt({ x: box.left, y: box.bottom + 4 });
        }}
        className="rounded-full p-2 hover:bg-(--color-scrim-5)"
      >
        <Icon name="dots-three" size={20} />
      </button>
      <ContextMenu
        at={at}
        onClose={() => setAt(null)}
        sections={[
          {
            id: "path",
            items: [
              {
                id: "rename",
                label: "Rename this path",
                icon: "pencil-simple",
                onSelect: () => setWorkDialog({ kind: "rename", row }),
              },
              {
                id: "delete",
                label: "Delete this path",
                icon: "trash",
                danger: true,
                onSelect: () => setWorkDialog({ kind: "delete", row, leadsTo: "/pursuits" }),
              },
            ],
          },
        ]}
      />
    </>
  );
}
