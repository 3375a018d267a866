/**
 * What the main page does for the desktop agent: once per page load it hands the user's two key
 * combinations to the shell; for each signed-in user it switches the agent on unless they opted
 * out (or just restarted for the permissions). Missing permissions skip the enabling silently; the
 * island is never opened from here. A sign-out switches the agent off and closes its windows, so
 * the shortcut no longer opens the island for a user who left; another user taking over gets an
 * agent started afresh for them.
 */
import { isMacDesktop } from "../core/bridge";
import {
  checkAgentStatus,
  checkMacosPermissions,
  closeAgentIsland,
  closeCursorCompanion,
  disableAgent,
  enableAgent,
  setAdvanceKeybind,
  setAgentHotkey,
} from "../core/commands";
import { storageGet, storageRemove } from "../core/safe-storage";
import { readAgentKeys } from "./keys";
import { AGENT_ENABLED_PREF_KEY, AUTO_ENABLE_AFTER_RESTART_KEY } from "../keys/storage-keys";

let keysApplied = false;
/** The user the agent was last set up for; null before the first and after a sign-out. */
let launchedFor: string | null = null;
let steps: Promise<void> = Promise.resolve();

/** Sends both stored keys (or their defaults) without one waiting for the other. */
export function applyAgentKeysOnce(): void {
  if (keysApplied || !isMacDesktop()) return;
  keysApplied = true;
  const { summon, advance } = readAgentKeys();
  setAgentHotkey(summon).catch((error) => console.warn("[PellochOnTheGo] re-apply summon hotkey:", error));
  setAdvanceKeybind(advance).catch((error) => console.warn("[PellochOnTheGo] re-apply advance keybind:", error));
}

/** Enables the agent for this user unless they opted out or a permission is missing. */
async function autoEnable(userId: string): Promise<void> {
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

/** Switches the agent off and closes its windows; the user's preference is left as it is. */
async function endAgent(): Promise<void> {
  await disableAgent().catch((error) => console.warn("[PellochOnTheGo] switching off after sign-out:", error));
  await closeAgentIsland().catch(() => {});
  await closeCursorCompanion().catch(() => {});
}

/**
 * Follows who is signed in: a user id (signed in) or null (signed out). A new user after another
 * ends the previous user's agent first; the same user again changes nothing. Steps run in order.
 */
export function agentFollowsUser(userId: string | null): Promise<void> {
  steps = steps.then(async () => {
    if (!isMacDesktop() || userId === launchedFor) return;
    const previous = launchedFor;
    launchedFor = userId;
    if (previous !== null) await endAgent();
    if (userId) await autoEnable(userId);
  });
  return steps;
}
