/**
 * Mounted once by the application: applies the resolved theme whenever it changes (animated
 * after the first time) and, in the desktop shell, gives the window the stored theme ("light",
 * "dark", or none for "system", so the window follows the system again). A visitor's invite
 * address stays paper, as the boot script painted it.
 */
import { useEffect, useRef } from "react";
import { isDesktopShell } from "../core/bridge";
import { storageGet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { setWindowTheme } from "../core/commands";
import { useUiStore } from "../stores/ui-store";
import { useMediaQuery } from "../shared/media-query";
import { applyTheme, DARK_SCHEME_QUERY, isPosterStreetVisit, resolvedTheme } from "./apply-theme";

export function useAppliedTheme(): void {
  const theme = useUiStore((state) => state.theme);
  const systemDark = useMediaQuery(DARK_SCHEME_QUERY);
  const paper = isPosterStreetVisit(window.location, storageGet(USER_ID_KEY));
  const resolved = paper ? "light" : resolvedTheme(theme, systemDark);
  const appliedOnce = useRef(false);

  useEffect(() => {
    applyTheme(resolved, appliedOnce.current);
    appliedOnce.current = true;
  }, [resolved]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    setWindowTheme(theme === "system" ? null : theme).catch(() => {
      /* the window keeps its theme; the page is themed either way */
    });
  }, [theme]);
}
