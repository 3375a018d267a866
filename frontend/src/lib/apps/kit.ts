/**
 * The app kit as the page inlines it into every app frame, fetched once from /vendor/orrivale-kit/
 * (where a frame that cannot have it inline loads it by address): its stylesheet with the heading
 * face as a data URL and every other relative address made absolute, and its bridge script. Also
 * the page's own origins that the frame's policy names.
 */
import { backendBase } from "../core/config";
import { runtimeConfigValue } from "../core/runtime-config";
import { KIT_PATH, type KitTexts } from "./frame-document";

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

const HEADING_FACE = "Quelto.woff2";

function dataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(blob);
  });
}

/** The stylesheet's relative `url(…)`s made absolute against `base`, the face as `face`. */
export function absoluteUrls(css: string, base: string, face: string | null): string {
  return css.replace(/url\(\s*(["']?)([^"')]+)\1\s*\)/g, (whole, _quote: string, ref: string) => {
    if (/^(data:|blob:|[a-z][a-z0-9+.-]*:\/\/)/i.test(ref)) return whole;
    if (face && ref === HEADING_FACE) return `url("${face}")`;
    try {
      return `url("${new URL(ref, base).href}")`;
    } catch {
      return whole;
    }
  });
}

let kit: Promise<KitTexts | null> | null = null;

/** The kit's texts, fetched once; null when they could not be fetched (frames then load it by address). */
export function loadKit(): Promise<KitTexts | null> {
  kit ??= (async () => {
    const base = `${pageOrigin()}${KIT_PATH}`;
    const text = async (name: string) => {
      const response = await fetch(base + name);
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      return response.text();
    };
    const [css, bridge] = await Promise.all([text("kit.css"), text("bridge.js")]);
    const face = await fetch(base + HEADING_FACE)
      .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(String(r.status)))))
      .then(dataUrl)
      .catch(() => null);
    return { css: absoluteUrls(css, base, face), bridge };
  })().catch(() => {
    kit = null;
    return null;
  });
  return kit;
}
