/**
 * The account menu's "Check for updates" item: shown only in the desktop shell, reading
 * "Checking…" and disabled while a check runs. The update framework shows its own windows for
 * the result, so the page shows nothing more; the background check is never started from a page.
 */
import { useCallback, useRef, useState } from "react";
import { isMacDesktop } from "./bridge";
import { checkForUpdates } from "./commands";

export interface UpdateCheckItem {
  id: "check-updates";
  icon: "arrows-clockwise";
  label: string;
  disabled: boolean;
  run(): Promise<void>;
}

/** The item, or null outside the shell. */
export function useUpdateCheckItem(): UpdateCheckItem | null {
  const [checking, setChecking] = useState(false);
  // The state updates only at the next render; two clicks in one frame would both see "not
  // checking", so the guard is a ref that changes at once.
  const running = useRef(false);
  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    try {
      await checkForUpdates();
    } catch (error) {
      console.warn("[updates] Failed to check for updates:", error);
    } finally {
      running.current = false;
      setChecking(false);
    }
  }, []);
  if (!isMacDesktop()) return null;
  return {
    id: "check-updates",
    icon: "arrows-clockwise",
    label: checking ? "Checking…" : "Check for updates",
    disabled: checking,
    run,
  };
}
