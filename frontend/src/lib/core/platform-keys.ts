/**
 * Which key is the page modifier: Command on a Mac, Control elsewhere. Inside the shell the
 * platform record decides; in a browser the user-agent text does. Shortcuts, modifier glyphs and
 * "held" link clicks all ask here, so they agree on one platform.
 */
import { shellPlatform } from "./bridge";

const MAC_USER_AGENT = /\bMac(intosh|_PowerPC| OS X)?\b/i;

export function usesCommandKey(): boolean {
  const platform = shellPlatform();
  if (platform) return platform === "macos";
  try {
    return MAC_USER_AGENT.test(navigator.userAgent);
  } catch {
    return false;
  }
}

export interface ModifierState {
  metaKey: boolean;
  ctrlKey: boolean;
}

/** Whether the page modifier (Command on a Mac, Control elsewhere) is held. */
export function pageModifierHeld(event: ModifierState, commandKey: boolean = usesCommandKey()): boolean {
  return commandKey ? event.metaKey : event.ctrlKey;
}
