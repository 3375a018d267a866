/**
 * The app kit as the page inlines it into every app frame (the same files are served under
 * /vendor/orrivale-kit/ for a frame that loads them by address), and the page's own origins that
 * the frame's policy names.
 */
import { backendBase } from "../core/config";
import { runtimeConfigValue } from "../core/runtime-config";
import kitBridge from "../../../kit/orrivale-kit/bridge.js?raw";
import kitCss from "../../../kit/orrivale-kit/kit.css?raw";
import type { KitTexts } from "./frame-document";

export const APP_KIT: KitTexts = { css: kitCss, bridge: kitBridge };

/** The page's origin as the frame names it (the shell's scheme has no web origin of its own). */
export const pageOrigin = () => `${window.location.protocol}//${window.location.host}`;

export const apiOrigin = () => {
  try {
    return new URL(backendBase || pageOrigin()).origin;
  } catch {
    return pageOrigin();
  }
};

/** The configured database and public media origins. */
export const storageOrigins = () =>
  [runtimeConfigValue("VITE_SUPABASE_URL"), runtimeConfigValue("VITE_STORAGE_PUBLIC_URL")].filter(
    (v): v is string => !!v,
  );
