/**
 * The shelf's row menu and its rename and delete dialogs, which the application shell draws once
 * beside the columns; a screen asks for a dialog by setting it here. They outlive the row: the
 * overlaying column slides away when the pointer leaves it for the menu, and a dialog stays open
 * over whatever page it leads to.
 */
import { createStore } from "../stores/factory";
import type { WorkRow } from "./work-rows";

/** `leadsTo`: where a delete from a screen goes afterwards (the shell's own choice otherwise). */
export type WorkDialog = { kind: "rename" | "delete"; row: WorkRow; leadsTo?: string } | null;

interface WorkMenuState {
  menu: { row: WorkRow; at: { x: number; y: number } } | null;
  dialog: WorkDialog;
}

export const useWorkMenuStore = createStore<WorkMenuState>(() => ({ menu: null, dialog: null }));
export const setWorkMenu = (menu: WorkMenuState["menu"]) => useWorkMenuStore.setState({ menu });
export const setWorkDialog = (dialog: WorkDialog) => useWorkMenuStore.setState({ dialog });
