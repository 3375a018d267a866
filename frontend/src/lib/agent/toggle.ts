/**
 * Switching the desktop agent on and off by the user's hand (the Settings card and the
 * permissions dialog), with the preference the launch hook reads at the next start.
 */
import {
  closeAgentIsland,
  closeCursorCompanion,
  disableAgent,
  enableAgent,
  openAgentIsland,
  type PermissionStatus,
} from "../core/commands";
import { storageGet, storageRemove, storageSet } from "../core/safe-storage";
import { AGENT_ENABLED_PREF_KEY } from "../keys/storage-keys";

/** Whether a permission the agent needs is missing on a platform that has them to give. */
export function permissionsMissing(status: PermissionStatus): boolean {
  return status.platform_supported && (!status.accessibility || !status.screen_recording);
}

/**
 * Opts out and switches the agent off, closing its island and companion. A refused switch-off
 * puts the earlier preference back, so the stored choice never says off while the agent runs.
 */
export async function switchAgentOff(): Promise<void> {
  const before = storageGet(AGENT_ENABLED_PREF_KEY);
  storageSet(AGENT_ENABLED_PREF_KEY, "0");
  try {
    await disableAgent();
  } catch (error) {
    if (before === null) storageRemove(AGENT_ENABLED_PREF_KEY);
    else storageSet(AGENT_ENABLED_PREF_KEY, before);
    throw error;
  }
  await closeAgentIsland().catch(() => {});
  await closeCursorCompanion().catch(() => {});
}

/** Opts in, switches the agent on, and opens the island over the main window for the user to see. */
export async function switchAgentOn(userId: string): Promise<void> {
  storageSet(AGENT_ENABLED_PREF_KEY, "1");
  await enableAgent(userId);
  openAgentIsland(false).catch((error) => console.warn("[PellochOnTheGo] auto-launch island failed:", error));
}
