import { useEffect } from "react";
import { isDesktopShell, isMainWindow } from "../core/bridge";
import { withdrawDesktopNotificationsAbout } from "../core/commands";
import { pageIsAttentive } from "./page-attention";
import { seenReporter } from "./seen-reports";
import { holdActiveSurface, isNestedSurface } from "./surfaces";

function markSeen(key: string): void {
  seenReporter.mark(key);
  if (isDesktopShell() && isMainWindow()) withdrawDesktopNotificationsAbout(key, false).catch(() => {});
}

/**
 * Declares that the screen shows the surface `key` while it is mounted. A nested surface is also
 * marked seen when shown to an attentive page, and again each time the page comes back into view.
 */
export function useNotificationSurface(key: string | null | undefined): void {
  useEffect(() => {
    if (!key) return;
    const release = holdActiveSurface(key);
    if (!isNestedSurface(key)) return release;
    const markIfAttentive = () => {
      if (pageIsAttentive()) markSeen(key);
    };
    markIfAttentive();
    document.addEventListener("visibilitychange", markIfAttentive);
    window.addEventListener("focus", markIfAttentive);
    return () => {
      release();
      document.removeEventListener("visibilitychange", markIfAttentive);
      window.removeEventListener("focus", markIfAttentive);
    };
  }, [key]);
}
