/**
 * What a completed tool call of the assistant does beyond the transcript: the conversation gains
 * a feature badge, a learning path made in the chat docks its plan and refreshes the lists that
 * show it, and settings or appearance changes made by the assistant reach the screens that show
 * them. The list refresh and each path's dock happen once per send.
 */
import { noteSettingsChange } from "../stores/settings-changes";
import { applyAppearanceChange, type AppearanceChange } from "../stores/ui-store";
import { usePlanDock } from "./plan-dock";
import { addFeature, refresh } from "./store";
import { featureOfTool, isRecord, type ToolEntry } from "./types";

type Refresher = () => void;
const pathListRefreshers = new Set<Refresher>();

/**
 * Lets the learning-path list refresh when the assistant made a path. The paths store registers
 * here; without one nothing else is refreshed.
 */
export function onLearningPathCreated(refresher: Refresher): () => void {
  pathListRefreshers.add(refresher);
  return () => pathListRefreshers.delete(refresher);
}

export interface SendEffects {
  /** Whether the settings and appearance effects run (only on the default endpoint). */
  settings: boolean;
  /** Whether a new learning path docks its plan beside the conversation. */
  openDock: boolean;
  listRefreshed: boolean;
  learningPathSeen: boolean;
  pathsOpened: Set<string>;
}

export function sendEffects(options: { settings: boolean; openDock: boolean }): SendEffects {
  return { ...options, listRefreshed: false, learningPathSeen: false, pathsOpened: new Set() };
}

/** The settings and appearance effects of completed tool calls (also applied to recovered replies). */
export function applySettingsEffects(entries: readonly ToolEntry[]): void {
  for (const entry of entries) {
    if (entry.status !== "completed" || !isRecord(entry.data)) continue;
    const data = entry.data;
    const changeId = data.settings_change_id;
    if (typeof changeId === "string") noteSettingsChange(entry.tool, changeId);
    if (
      entry.tool === "update_appearance_settings" &&
      isRecord(data.appearance) &&
      typeof data.appearance_client_id === "string" &&
      typeof data.appearance_change_id === "string"
    ) {
      applyAppearanceChange(data as unknown as AppearanceChange);
    }
  }
}

export function applyCompletionEffects(
  effects: SendEffects,
  conversationId: string | null,
  entries: readonly ToolEntry[],
): void {
  for (const entry of entries) {
    if (entry.status !== "completed") continue;
    const feature = featureOfTool(entry.tool);
    if (feature && conversationId) addFeature(conversationId, feature);
    const data = isRecord(entry.data) ? entry.data : {};
    const firstPath = entry.tool === "create_learning_path" && !effects.learningPathSeen;
    if (entry.tool === "create_learning_path") effects.learningPathSeen = true;
    if ((firstPath || data.adopted_this_conversation === true) && !effects.listRefreshed) {
      effects.listRefreshed = true;
      void refresh();
    }
    const pathId = data.path_id;
    if (
      entry.tool === "create_learning_path" &&
      typeof pathId === "string" &&
      pathId &&
      !effects.pathsOpened.has(pathId)
    ) {
      effects.pathsOpened.add(pathId);
      if (effects.openDock) {
        usePlanDock.getState().open(pathId, conversationId);
        for (const refresher of pathListRefreshers) refresher();
      }
    }
  }
  if (effects.settings) applySettingsEffects(entries);
}
