/**
 * The late half of the stale-build rule. The inline boot script of the main page covers assets
 * that fail while the page starts; after that, a lazily loaded chunk that fails (the module
 * loader's preload error) reloads the page under the same session key and once-a-minute window.
 * Within the window the error is left to the page, so the lazy-loading failure path shows.
 */
import { RELOADED_FOR_BUILD_KEY } from "../lib/keys/storage-keys";

export { RELOADED_FOR_BUILD_KEY };
export const RELOAD_WINDOW_MS = 60_000;

/** Claims the reload if none happened in the last minute; false when storage refuses. */
export function claimBuildReload(storage: Storage, now: number): boolean {
  try {
    const last = Number(storage.getItem(RELOADED_FOR_BUILD_KEY) ?? 0);
    if (now - last < RELOAD_WINDOW_MS) return false;
    storage.setItem(RELOADED_FOR_BUILD_KEY, String(now));
    return true;
  } catch {
    return false;
  }
}

export function installLateStaleBuildReload(win: Window = window): void {
  win.addEventListener("vite:preloadError", (event) => {
    let storage: Storage;
    try {
      storage = win.sessionStorage;
    } catch {
      return;
    }
    if (!claimBuildReload(storage, Date.now())) return;
    event.preventDefault();
    win.location.reload();
  });
}
