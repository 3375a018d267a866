/**
 * A section's heading in the channel list: it folds the section for the viewer, and gives the
 * group's managers the section's menu (rename, move up or down, delete).
 */
import { useState, type FormEvent } from "react";
import {
  channels,
  deleteSection,
  moveSection,
  renameSection,
  SECTION_NAME_MAX,
  setSectionCollapsed,
  type ChannelSection,
} from "../../../lib/channels";
import { failureMessage } from "../../../lib/communities";
import { Button } from "../../../ui/Button";
import { TextInput } from "../../../ui/fields/TextInput";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";
import { Modal } from "../../../ui/overlays/Modal";

const reload = (communityId: string) => void channels.loadList(communityId, { force: true }).catch(() => {});

export function SectionHeader({
  communityId,
  section,
  sections,
  collapsed,
  count,
  manager,
}: {
  communityId: string;
  section: ChannelSection;
  sections: readonly ChannelSection[];
  collapsed: boolean;
  count: number;
  manager: boolean;
}) {
  const [open, setOpen] = useState<"menu" | "rename" | "delete" | null>(null);
  const [name, setName] = useState(section.name);
  const [error, setError] = useState<string | null>(null);
  const isMain = section.id === "main";
  const up = moveSection(sections, section.id, -1);
  const down = moveSection(sections, section.id, 1);
  const move = (order: string[]) => {
    setError(null);
    setOpen(null);
    channels
      .arrange(communityId, { section_order: order })
      .catch((e: unknown) => setError(failureMessage(e, "Couldn't move the section. Try again.")));
  };
  const save = async (event: FormEvent) => {
    event.preventDefault();
    const typed = name.trim();
    if (!typed) return setError("Give the section a name.");
    try {
      await renameSection(communityId, section.id, typed);
      setOpen(null);
      setError(null);
    } catch (e) {
      setError(failureMessage(e, "Couldn't rename the section. Try again."));
    }
    reload(communityId);
  };
  return (
    <div className="flex flex-wrap items-center gap-1">
      <button
        type="button"
        aria-expanded={!collapsed}
        onClick={() => setSectionCollapsed(communityId, section.id, !collapsed)}
        className="type-label-sm min-w-0 flex-1 truncate px-2 text-left text-(--color-text-secondary)"
      >
        <h3 className="inline">
          {section.name}
          {collapsed ? ` (${count})` : ""}
        </h3>
      </button>
      {manager && !isMain && (
        <Button
          size="xs"
          variant="ghost"
          icon="dots-three"
          aria-label={`Options for the section ${section.name}`}
          aria-expanded={open === "menu"}
          onClick={() => setOpen(open === "menu" ? null : "menu")}
        />
      )}
      {open === "menu" && (
        <div role="group" aria-label={`The section ${section.name}`} className="flex flex-col gap-0.5 pl-4">
          <Button size="xs" variant="ghost" onClick={() => (setName(section.name), setError(null), setOpen("rename"))}>
            Rename Section
          </Button>
          {up && (
            <Button size="xs" variant="ghost" onClick={() => move(up)}>
              Move Section Up
            </Button>
          )}
          {down && (
            <Button size="xs" variant="ghost" onClick={() => move(down)}>
              Move Section Down
            </Button>
          )}
          <Button size="xs" variant="ghost" onClick={() => setOpen("delete")}>
            Delete Section
          </Button>
        </div>
      )}
      {error && open !== "rename" && (
        <p role="alert" className="type-body-xs px-2">
          {error}
        </p>
      )}
      <Modal
        open={open === "rename"}
        onClose={() => setOpen(null)}
        id="rename-section"
        title="Rename Section"
        footer={
          <Button type="submit" form={`rename-${section.id}`}>
            Save
          </Button>
        }
      >
        <form id={`rename-${section.id}`} className="flex flex-col gap-2" onSubmit={(e) => void save(e)}>
          <label htmlFor={`rename-${section.id}-name`} className="type-label-md">
            Section name
          </label>
          <TextInput
            id={`rename-${section.id}-name`}
            value={name}
            maxLength={SECTION_NAME_MAX}
            onChange={(e) => setName(e.target.value)}
          />
          {error && (
            <p role="alert" className="type-body-sm text-(--color-state-error-default)">
              {error}
            </p>
          )}
        </form>
      </Modal>
      <ConfirmDialog
        open={open === "delete"}
        onClose={() => setOpen(null)}
        id="delete-section"
        title={`Delete the section ${section.name}?`}
        body="Its channels move to the section above it."
        confirmLabel="Delete Section"
        failureMessage={`Couldn't delete ${section.name}. Try again.`}
        onConfirm={async () => {
          try {
            await deleteSection(communityId, section.id);
          } catch {
            return false;
          }
          reload(communityId);
        }}
      />
    </div>
  );
}
