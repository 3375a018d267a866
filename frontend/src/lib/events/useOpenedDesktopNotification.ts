import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { isDesktopShell, isMainWindow, listen } from "../core/bridge";
import { takeOpenedDesktopNotification } from "../core/commands";
import { openablePath } from "./notices";

/**
 * In the main window of the desktop shell, opens the in-app path of the banner the user clicked:
 * asked for at mount and on every "desktop-notification-opened" event (whose own payload is not
 * trusted; the shell's record is).
 */
export function useOpenedDesktopNotification(): void {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isDesktopShell() || !isMainWindow()) return;
    let live = true;
    const take = () => {
      takeOpenedDesktopNotification().then(
        (path) => {
          const target = openablePath(path);
          if (live && target) void navigate(target);
        },
        () => {},
      );
    };
    take();
    let unlisten: (() => void) | undefined;
    listen("desktop-notification-opened", take).then(
      (stop) => {
        if (live) unlisten = stop;
        else stop();
      },
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [navigate]);
}
