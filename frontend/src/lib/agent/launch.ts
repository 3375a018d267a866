/**
 * What the main page does for the desktop agent once per page load: it hands the user's two key
 * combinations to the shell, and switches the agent on for a signed-in user who has not opted out
 * (or who just restarted for the permissions). Missing permissions skip the enabling silently; the
 * island is never opened from here.
 */
import { isMacDesktop } from "../core/bridge";
import {
  checkAgentStatus,
  checkMacosPermissions,
  enableAgent,
  setAdvanceKeybind,
  setAgentHotkey,
} from "../core/commands";
import { storageGet, storageRemove } from "../core/safe-storage";
import { readAgentKeys } from "./keys";
import { AGENT_ENABLED_PREF_KEY, AUTO_ENABLE_AFTER_RESTART_KEY } from "../keys/storage-keys";

let keysApplied = false;
let enablingTried = false;

/** Sends both stored keys (or their defaults) without one waiting for the other. */
export function applyAgentKeysOnce(): void {
  if (keysApplied || !isMacDesktop()) return;
  keysApplied = true;
  const { summon, advance } = readAgentKeys();
  setAgentHotkey(summon).catch((error) => console.warn("[PellochOnTheGo] re-apply summon hotkey:", error));
  setAdvanceKeybind(advance).catch((error) => console.warn("[PellochOnTheGo] re-apply advance keybind:", error));
}

/** The first time a signed-in user is known: enable the agent unless the user opted out. */
export async function autoEnableOnce(userId: string): Promise<void> {
  if (enablingTried || !userId || !isMacDesktop()) return;
  enablingTried = true;
  try {
    const afterRestart = storageGet(AUTO_ENABLE_AFTER_RESTART_KEY) === "1";
    storageRemove(AUTO_ENABLE_AFTER_RESTART_KEY);
    if (!afterRestart && storageGet(AGENT_ENABLED_PREF_KEY) === "0") return;
    if (await checkAgentStatus()) return;
    const permissions = await checkMacosPermissions();
    if (permissions.platform_supported && (!permissions.accessibility || !permissions.screen_recording)) return;
    await enableAgent(userId);
  } catch (error) {
    console.warn("[PellochOnTheGo] auto-enable on launch failed:", error);
  }
}
