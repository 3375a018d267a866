/**
 * The group settings' rules: the two skins, the join line, the channels a newcomer may be shown
 * and the delete confirmation. Pure functions; the settings tab calls them.
 */
import type { Community } from "./records";

export interface GroupSkin {
  id: "default" | "arched";
  label: string;
  paper: string;
  ink: string;
  accent: string;
  face: string;
}

export const GROUP_SKINS: readonly GroupSkin[] = [
  { id: "default", label: "Default", paper: "#ffffff", ink: "#19191a", accent: "#343c9f", face: "quelto, system-ui" },
  {
    id: "arched",
    label: "Art Nouveau",
    paper: "#f6ead9",
    ink: "#2a2018",
    accent: "#33452c",
    face: "quelto, system-ui",
  },
];

/** The skin a group shows: its `room_edition`, or the default for none or an unknown one. */
export function skinOf(roomEdition: string | null | undefined): GroupSkin {
  return GROUP_SKINS.find((s) => s.id === roomEdition) ?? GROUP_SKINS[0]!;
}

export const DEFAULT_WELCOME_LINE = "{name} just joined. Say hi!";
export const welcomeLineOf = (group: Pick<Community, "welcome_line">) =>
  group.welcome_line?.trim() ? group.welcome_line : DEFAULT_WELCOME_LINE;

export const SETTINGS_ERRORS = {
  rename: "Could not rename this group",
  banner: "Could not save that banner",
  logo: "Could not save that logo",
  skin: "Could not change the group's skin",
  delete: "Failed to delete group.",
  leave: "Could not leave group.",
  save: "Could not save that.",
} as const;

export const GROUP_NAME_MAX = 80;

/** The kinds of public channel a newcomer can be shown. */
const SHOWABLE = new Set(["app", "canvas", "web"]);
export function showcaseChoices<T extends { kind: string; visibility: string }>(channels: readonly T[]): T[] {
  return channels.filter((c) => SHOWABLE.has(c.kind) && c.visibility !== "private");
}

/**
 * Whether the typed text confirms deleting the group: the name exactly, letter case included,
 * with blanks around either side not counting.
 */
export function confirmsDelete(typed: string, name: string): boolean {
  const wanted = name.trim();
  return wanted.length > 0 && typed.trim() === wanted;
}

export const deleteWarning = (name: string) =>
  `This will permanently delete ${name} and all of its posts, standups, and chat history. This can't be undone.`;
export const LEAVE_WARNING = "You'll stop seeing this group's posts, and it will no longer appear in your list.";

/** The admin's group filter: the typed words' text in the group's name, id or owner, any letter case. */
export function matchesGroupFilter(
  group: { id: string; name?: string; owner?: { display_name?: string | null; username?: string | null } | null },
  query: string,
): boolean {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return true;
  const owner = group.owner ?? {};
  return [group.name, group.id, owner.display_name, owner.username].some((text) =>
    (text ?? "").toLowerCase().includes(wanted),
  );
}
