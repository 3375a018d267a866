import { useState } from "react";
import { encodePathSegment } from "../../../lib/core/api-path";
import { setWorkDialog } from "../../../lib/layout/work-menu";
import { derivePathTitle } from "../../../lib/paths/title";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";
import { Icon } from "../../../ui/icons/Icon";
import { ContextMenu } from "../../../ui/overlays/ContextMenu";
import { PhoneSheet, PhoneSheetButton, PhoneSheetGroup } from "../../../ui/overlays/PhoneSheet";
import { PublishDialog, type PublishSubject } from "./PublishDialog";
import { ShareLinkDialog, type ShareSubject } from "./ShareLinkDialog";

/** A path is shared once there is something to read in it. */
export const canShare = (path: LearningPathRecord) => path.status === "active" || path.status === "completed";

function workRow(path: LearningPathRecord) {
  return {
    key: `path:${path.id}`,
    kind: "path" as const,
    id: path.id,
    title: derivePathTitle(path),
    muted: !!path.notifications_muted,
    href: `/learn/v4/${encodePathSegment(path.id)}`,
  };
}

const shareSubject = (path: LearningPathRecord): ShareSubject => ({
  id: path.id,
  kind: "path",
  title: derivePathTitle(path),
  share_token: path.share_token,
});

const publishSubject = (path: LearningPathRecord): PublishSubject => ({
  id: path.id,
  kind: "path",
  version: path.path_version ?? 1,
});

const rename = (path: LearningPathRecord) => setWorkDialog({ kind: "rename", row: workRow(path) });
const remove = (path: LearningPathRecord) =>
  setWorkDialog({ kind: "delete", row: workRow(path), leadsTo: "/pursuits" });

/** The wide overview's actions: "Share a link", and "More for this path" with rename and delete. */
export function PathActions({ path, onChanged }: { path: LearningPathRecord; onChanged: () => void }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const [sharing, setSharing] = useState(false);
  const [publishing, setPublishing] = useState(false);
  return (
    <div className="flex items-center gap-1">
      {canShare(path) && (
        <Button
          variant="secondary"
          size="sm"
          icon="users-three"
          onClick={() => setPublishing(true)}
          data-affordance-id="path.share-group"
          data-affordance-action="click"
        >
          Share to a group
        </Button>
      )}
      {canShare(path) && (
        <Button
          variant="secondary"
          size="sm"
          icon="link-simple"
          onClick={() => setSharing(true)}
          data-affordance-id="path.share-link"
          data-affordance-action="click"
        >
          Share a link
        </Button>
      )}
      <button
        type="button"
        aria-label="More for this path"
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
              { id: "rename", label: "Rename this path", icon: "pencil-simple", onSelect: () => rename(path) },
              { id: "delete", label: "Delete this path", icon: "trash", danger: true, onSelect: () => remove(path) },
            ],
          },
        ]}
      />
      <ShareLinkDialog path={shareSubject(path)} open={sharing} onClose={() => setSharing(false)} onChanged={onChanged} />
      <PublishDialog path={publishSubject(path)} open={publishing} onClose={() => setPublishing(false)} />
    </div>
  );
}

function SheetAction({
  id,
  label,
  detail,
  icon,
  danger = false,
  onChoose,
}: {
  id: string;
  label: string;
  detail?: string;
  icon: string;
  danger?: boolean;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onChoose}
      data-affordance-id={`path.sheet.${id}`}
      data-affordance-action="click"
      className={`flex w-full items-start gap-3 px-3 py-3 text-left ${danger ? "text-(--color-state-error-default)" : ""}`}
    >
      <Icon name={icon} size={20} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="type-body-md">{label}</span>
        {detail && <span className="type-body-sm text-(--color-text-secondary)">{detail}</span>}
      </span>
    </button>
  );
}

/** The phone overview's "More options for this path": a sheet of the path's actions. */
export function PathActionsSheet({ path, onChanged }: { path: LearningPathRecord; onChanged: () => void }) {
  const [open, setOpen] = useState(false);
  const [sharing, setSharing] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const own = !path.original_path_id;
  const then = (act: () => void) => () => {
    setOpen(false);
    act();
  };
  return (
    <>
      <button
        type="button"
        aria-label="More options for this path"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(true)}
        className="rounded-full p-2 hover:bg-(--color-scrim-5)"
      >
        <Icon name="dots-three" size={20} />
      </button>
      <PhoneSheet open={open} onClose={() => setOpen(false)} title="This path">
        <div data-component="PathActionsSheet">
          {canShare(path) && (
            <PhoneSheetGroup>
              <SheetAction
                id="share-link"
                label="Share a link"
                detail="A private link anyone with an account can open"
                icon="link-simple"
                onChoose={then(() => setSharing(true))}
              />
              <SheetAction
                id="share-group"
                label="Share to a group"
                detail="Put it in front of a group you are in"
                icon="users-three"
                onChoose={then(() => setPublishing(true))}
              />
            </PhoneSheetGroup>
          )}
          <PhoneSheetGroup>
            {own && (
              <SheetAction
                id="rename"
                label="Rename this path"
                icon="pencil-simple"
                onChoose={then(() => rename(path))}
              />
            )}
            <SheetAction id="delete" label="Delete this path" icon="trash" danger onChoose={then(() => remove(path))} />
          </PhoneSheetGroup>
          <PhoneSheetButton onClick={() => setOpen(false)}>Cancel</PhoneSheetButton>
        </div>
      </PhoneSheet>
      <ShareLinkDialog phone path={shareSubject(path)} open={sharing} onClose={() => setSharing(false)} onChanged={onChanged} />
      <PublishDialog phone path={publishSubject(path)} open={publishing} onClose={() => setPublishing(false)} />
    </>
  );
}
