import { useEffect } from "react";
import { isDesktopShell } from "../core/bridge";
import { setBadgeCount } from "../core/commands";
import { titleWithUnread } from "./unread-title";

/**
 * Shows the unread count in the document title (kept when a screen changes the title) and, in the
 * desktop shell, as the window's badge.
 */
export function useUnreadBadge(count: number): void {
  useEffect(() => {
    const apply = () => {
      const next = titleWithUnread(document.title, count);
      if (document.title !== next) document.title = next;
    };
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(document.head, { childList: true, subtree: true, characterData: true });
    if (isDesktopShell()) setBadgeCount(count > 0 ? count : null).catch(() => {});
    return () => {
      observer.disconnect();
      document.title = titleWithUnread(document.title, 0);
    };
  }, [count]);
  useEffect(
    () => () => {
      if (isDesktopShell()) setBadgeCount(null).catch(() => {});
    },
    [],
  );
}
