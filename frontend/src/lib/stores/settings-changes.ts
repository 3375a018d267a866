/**
 * Counts the settings changes the assistant completed, each id once, per section, so the session
 * refreshes when `revision` grows and the settings screen re-reads the section that changed.
 */
import { createStore } from "./factory";

export type SettingsSection = "profile" | "notifications" | "location" | "phone";

const SECTION_OF_TOOL: Record<string, SettingsSection> = {
  update_profile_settings: "profile",
  update_activity_notifications: "notifications",
  update_learning_reminders: "notifications",
  update_location_settings: "location",
  change_phone_number: "phone",
};
const KEEP_SEEN = 128;

export function sectionOfTool(tool: string): SettingsSection | undefined {
  return SECTION_OF_TOOL[tool];
}

interface SettingsChangesState {
  revision: number;
  sections: Record<SettingsSection, number>;
  seen: string[];
  changed(id: string, section: SettingsSection): boolean;
}

export const useSettingsChanges = createStore<SettingsChangesState>((set, get) => ({
  revision: 0,
  sections: { profile: 0, notifications: 0, location: 0, phone: 0 },
  seen: [],
  changed(id, section) {
    const state = get();
    if (state.seen.includes(id)) return false;
    set({
      revision: state.revision + 1,
      sections: { ...state.sections, [section]: state.sections[section] + 1 },
      seen: [...state.seen, id].slice(-KEEP_SEEN),
    });
    return true;
  },
}));

/** Counts a completed tool result that carries a settings change id; false when not counted. */
export function noteSettingsChange(tool: string, settingsChangeId: string | undefined | null): boolean {
  const section = sectionOfTool(tool);
  if (!section || !settingsChangeId) return false;
  return useSettingsChanges.getState().changed(settingsChangeId, section);
}

/** How many times the assistant changed one section; a card reads its data again when it moves. */
export const useSettingsSectionRevision = (section: SettingsSection) =>
  useSettingsChanges((state) => state.sections[section]);
