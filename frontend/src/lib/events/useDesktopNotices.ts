import { useEffect } from "react";
import { isDesktopShell, isMainWindow } from "../core/bridge";
import {
  showDesktopNotification,
  withdrawDesktopNotifications,
  withdrawDesktopNotificationsAbout,
} from "../core/commands";
import { noticeActions, type NoticeAction } from "./notices";
import { pageIsAttentive } from "./page-attention";
import { subscribeRealtime } from "../core/realtime-source";
import { isSurfaceActive } from "./surfaces";

function perform(action: NoticeAction): void {
  switch (action.kind) {
    case "show":
      showDesktopNotification(action.banner).catch((error: unknown) =>
        console.warn("[DesktopNotices] Failed to show a banner:", error),
      );
      return;
    case "withdrawAbout":
      withdrawDesktopNotificationsAbout(action.surface, action.nested, action.before).catch(() => {});
      return;
    case "withdrawGroup":
      withdrawDesktopNotifications(action.group).catch(() => {});
  }
}

/**
 * In the main window of the desktop shell, service notices from the realtime socket become native
 * banners and read events withdraw them.
 */
export function useDesktopNotices(userId: string | null | undefined): void {
  useEffect(() => {
    if (!userId || !isDesktopShell() || !isMainWindow()) return;
    return subscribeRealtime((frame) => {
      const context = { userId, attentive: pageIsAttentive(), isActive: isSurfaceActive };
      for (const action of noticeActions(frame, context)) perform(action);
    });
  }, [userId]);
}
