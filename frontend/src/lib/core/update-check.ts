/**
 * The account menu's "Check for updates" item: shown only in the desktop shell, reading
 * "Checking…" and disabled while a check runs. The update framework shows its own windows for
 * the result, so the page shows nothing more; the background check is never started from a page.
 */
import { useCallback, useState } from "react";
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
  const run = useCallback(async () => {
    if (checking) return;
    setChecking(true);
    try {
      await checkForUpdates();
    } catch (error) {
      console.warn("[updates] Failed to check for updates:", error);
    } finally {
      setChecking(false);
    }
  }, [checking]);
  if (!isMacDesktop()) return null;
  return {
    id: "check-updates",
    icon: "arrows-clockwise",
    label: checking ? "Checking…" : "Check for updates",
    disabled: checking,
    run,
  };
}
