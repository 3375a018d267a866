import { useEffect, useState, type DragEvent } from "react";
import { pathListStore } from "../../lib/paths/stores";
import { useLocation, useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { useConversationStore } from "../../lib/conversations";
import { openWorkId } from "../../lib/layout/geometry";
import {
  deleteWork,
  kindWord,
  moveKey,
  muteWork,
  RENAME_MAX,
  renameWork,
  TRY_AGAIN_TEXT,
  workRows,
  type WorkRow,
} from "../../lib/layout/work-rows";
import { useMediaQuery } from "../../lib/shared/media-query";
import { setWorkDialog as setDialog, setWorkMenu as setMenu, useWorkMenuStore } from "../../lib/layout/work-menu";
import {
  ensureLibraryOrderLoaded,
  pursuitsStore,
  dismissOrderNotice,
  saveLibraryOrder,
  useLibraryOrderStore,
} from "../../lib/stores/navigation-lists";
import { Button } from "../../ui/Button";
import { useToast } from "../../ui/toast/Toast";
import { Icon } from "../../ui/icons/Icon";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { ContextMenu } from "../../ui/overlays/ContextMenu";
import { Modal } from "../../ui/overlays/Modal";
import { TextInput } from "../../ui/fields/TextInput";

/** The entry's own store, for a change the service accepted. */
function storeOf(row: WorkRow) {
  return row.kind === "pursuit" ? pursuitsStore : pathListStore;
}

function RenameDialog({ row, onClose }: { row: WorkRow; onClose: () => void }) {
  const [name, setName] = useState(row.title);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = name.trim();
  const canSave = !saving && !!trimmed && trimmed !== row.title;
  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    try {
      const kept = await renameWork(row, trimmed);
      const field = row.kind === "pursuit" ? "title" : "display_title";
      (storeOf(row) as typeof pursuitsStore).patch(
        (item) => item.id === row.id,
        (item) => ({ ...item, [field]: kept }),
      );
      onClose();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : TRY_AGAIN_TEXT);
      setSaving(false);
    }
  };
  return (
    <Modal
      open
      onClose={onClose}
      id="rename-work"
      title={`Rename this ${row.kind === "pursuit" ? "pursuit" : "path"}`}
      footer={
        <Button onClick={() => void save()} disabled={!canSave} affordanceId="rename-work-save">
          {saving ? "Saving…" : "Save"}
        </Button>
      }
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <TextInput
          aria-label="Name"
          value={name}
          maxLength={RENAME_MAX}
          onChange={(e) => setName(e.target.value)}
          affordanceId="rename-work-name"
        />
      </form>
      {error && (
        <div role="alert" data-part="error" className="mt-2 text-(--color-red-600)">
          <p className="type-label-md">Name not saved</p>
          <p className="type-body-xs">{error}</p>
        </div>
      )}
    </Modal>
  );
}

function DeleteDialog({ row, onClose, onDeleted }: { row: WorkRow; onClose: () => void; onDeleted: () => void }) {
  const pursuit = row.kind === "pursuit";
  return (
    <ConfirmDialog
      open
      onClose={onClose}
      id="delete-work"
      title={pursuit ? "Delete this pursuit" : "Delete this path"}
      body={
        pursuit
          ? `“${row.title}” leaves your shelf: the way you charted, what you kept, and the lessons it raised. You can’t open it again.`
          : undefined
      }
      confirmLabel={pursuit ? "Delete pursuit" : "Delete this path"}
      busyLabel="Deleting…"
      failureMessage={TRY_AGAIN_TEXT}
      onConfirm={async () => {
        await deleteWork(row);
        storeOf(row).remove((item) => item.id === row.id, row.id);
        onDeleted();
      }}
    />
  );
}

/** The column's pursuits and paths: in the user's order, dragged to reorder, each with its menu. */
export function WorkShelf() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const coarse = useMediaQuery("(pointer: coarse)");
  const pursuits = pursuitsStore.useStore((s) => s.items);
  const paths = pathListStore.useStore((s) => s.items);
  const order = useLibraryOrderStore((s) => s.keys);
  const notice = useLibraryOrderStore((s) => s.notice);
  const { showToast } = useToast();
  const [dragging, setDragging] = useState<string | null>(null);
  const rows = workRows(pursuits, paths, order);

  useEffect(() => {
    void ensureLibraryOrderLoaded();
  }, []);
  useEffect(() => {
    if (!notice) return;
    showToast({ type: "error", title: notice.title, message: notice.body });
    dismissOrderNotice();
  }, [notice, showToast]);

  const drop = (event: DragEvent, target: WorkRow) => {
    event.preventDefault();
    const from = dragging;
    setDragging(null);
    if (!from || from === target.key) return;
    void saveLibraryOrder(
      moveKey(
        rows.map((r) => r.key),
        from,
        target.key,
      ),
    );
  };

  return (
    <>
      {rows.map((row) => {
        const active = pathname === row.href || openWorkId(pathname) === row.id;
        return (
          <li
            key={row.key}
            data-component="WorkRow"
            data-work-key={row.key}
            draggable
            onDragStart={(event) => {
              setDragging(row.key);
              event.dataTransfer.effectAllowed = "move";
              event.dataTransfer.setData("text/plain", row.key);
            }}
            onDragEnd={() => setDragging(null)}
            onDragOver={(event) => dragging && event.preventDefault()}
            onDrop={(event) => drop(event, row)}
            onContextMenu={(event) => {
              event.preventDefault();
              setMenu({ row, at: { x: event.clientX, y: event.clientY } });
            }}
            className={`group flex items-center gap-1 rounded-lg ${active ? "bg-(--color-background-secondary)" : ""} ${dragging === row.key ? "opacity-50" : ""}`}
          >
            {coarse && (
              <span aria-hidden="true" data-part="grip" className="pl-1 text-(--color-text-tertiary)">
                <Icon name="dots-six-vertical" size={14} />
              </span>
            )}
            <a
              href={row.href}
              aria-current={active ? "page" : undefined}
              data-component="NavRow"
              data-affordance-id={`${row.kind}-${row.id}`}
              data-affordance-action="click"
              onClick={(event) => {
                if (event.metaKey || event.ctrlKey || event.shiftKey || event.button !== 0) return;
                event.preventDefault();
                navigate(row.href);
              }}
              className="flex min-w-0 flex-1 items-center gap-2 px-2 py-1.5"
            >
              <Icon
                name={row.kind === "pursuit" ? "compass" : "graduation-cap"}
                size={16}
                label={row.kind === "pursuit" ? "Pursuit" : "Learning path"}
              />
              <span className="min-w-0 flex-1 truncate">{row.title}</span>
              {row.muted && <Icon name="bell-slash" size={12} className="text-(--color-text-tertiary)" />}
            </a>
            <button
              type="button"
              aria-label={`More for ${row.title}`}
              aria-haspopup="menu"
              data-affordance-id={`${row.kind}-${row.id}-menu`}
              data-affordance-action="click"
              onClick={(event) => {
                const box = event.currentTarget.getBoundingClientRect();
                setMenu({ row, at: { x: box.left, y: box.bottom } });
              }}
              className="rounded p-1 text-(--color-text-secondary)"
            >
              <Icon name="dots-three" size={14} />
            </button>
          </li>
        );
      })}
    </>
  );
}

/** The row menu and its dialogs, mounted once beside the columns. */
export function WorkShelfLayers() {
  const { showToast } = useToast();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const generalId = useConversationStore((s) => s.generalId);
  const menu = useWorkMenuStore((s) => s.menu);
  const dialog = useWorkMenuStore((s) => s.dialog);

  // Flips at once; a refused change is put back and said.
  const toggleMute = async (row: WorkRow) => {
    const muted = !row.muted;
    const store = storeOf(row) as typeof pursuitsStore;
    const set = (value: boolean) =>
      store.patch(
        (item) => item.id === row.id,
        (item) => ({ ...item, notifications_muted: value }),
      );
    set(muted);
    try {
      await muteWork(row, muted);
    } catch (error) {
      console.error("Failed to change notifications:", error);
      set(!muted);
      showToast({
        type: "error",
        title: `Could not ${muted ? "mute" : "unmute"} this ${row.kind === "pursuit" ? "pursuit" : "path"}`,
        message: error instanceof Error ? error.message : undefined,
      });
    }
  };

  const menuSections = (row: WorkRow) => [
    {
      id: "work",
      items: [
        { id: "rename", label: "Rename", icon: "pencil-simple", onSelect: () => setDialog({ kind: "rename", row }) },
        {
          id: "mute",
          label: `${row.muted ? "Unmute" : "Mute"} this ${kindWord(row.kind)}`,
          icon: row.muted ? "bell-ringing" : "bell-slash",
          onSelect: () => void toggleMute(row),
        },
        {
          id: "delete",
          label: `Delete ${kindWord(row.kind)}`,
          icon: "trash",
          danger: true,
          onSelect: () => setDialog({ kind: "delete", row }),
        },
      ],
    },
  ];

  return (
    <>
      <ContextMenu at={menu?.at ?? null} sections={menu ? menuSections(menu.row) : []} onClose={() => setMenu(null)} />
      {dialog?.kind === "rename" && <RenameDialog row={dialog.row} onClose={() => setDialog(null)} />}
      {dialog?.kind === "delete" && (
        <DeleteDialog
          row={dialog.row}
          onClose={() => setDialog(null)}
          onDeleted={() => {
            if (dialog.leadsTo) navigate(dialog.leadsTo);
            else if (openWorkId(pathname) === dialog.row.id)
              navigate(generalId ? `/chat/${encodePathSegment(generalId)}` : "/chat");
          }}
        />
      )}
    </>
  );
}
