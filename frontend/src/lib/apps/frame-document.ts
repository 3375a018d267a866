/**
 * The document of a group app's frame, built by the page for each app version and given to an
 * `<iframe sandbox="allow-scripts">` inline: a strict content policy, the app kit (stylesheet, map
 * and asset settings, bridge), the manifest's libraries, the app's style, its HTML with every
 * element numbered in `data-ae`, and `app.js` as a module. The app's HTML is read by the DOM
 * parser, which runs nothing and loads nothing, and every inlined text is escaped so it cannot
 * close its element early.
 */
import { editRules, readEditBlock, splitEdits } from "./edits";

export interface AppCode {
  version: number;
  files: Record<string, string>;
  assets: Record<string, string>;
}

export interface MapSettings {
  tiles: string;
  attribution: string;
  maxZoom: number;
}

export interface KitTexts {
  css: string;
  bridge: string;
}

export interface FrameSetting {
  code: AppCode;
  dark: boolean;
  /** The page's origin, where the kit and the libraries are served. */
  pageOrigin: string;
  /** The service's origin. */
  apiOrigin: string;
  /** The configured database and public media origins. */
  storageOrigins: readonly string[];
  /** The kit's texts, or null to load it by address. */
  kit: KitTexts | null;
  /** Library texts already fetched, by path. */
  libraryTexts?: ReadonlyMap<string, string>;
  /** Assets already fetched, as data URLs by name. */
  assetData?: Readonly<Record<string, string>>;
}

export const KIT_PATH = "/vendor/orrivale-kit/";

/** The libraries an app may name in its manifest: scripts, and style sheets for the head. */
export const APP_LIBRARIES: Readonly<Record<string, { scripts: readonly string[]; styles?: readonly string[] }>> = {
  p5: { scripts: ["/vendor/p5.min.js"] },
  katex: { scripts: ["/vendor/katex.min.js", "/vendor/katex-auto-render.min.js"], styles: ["/vendor/katex.min.css"] },
  three: { scripts: ["/vendor/three.min.js"] },
  d3: { scripts: ["/vendor/d3.min.js"] },
  figure: { scripts: ["/vendor/orrivale-figure/figure.js"] },
};

// The two outside picture hosts of members' sign-in pictures.
export const AVATAR_ORIGINS = ["https://lh3.googleusercontent.com", "https://pbs.twimg.com"] as const;

export const mapSettings = (apiOrigin: string): MapSettings => ({
  tiles: `${apiOrigin}/api/app-tiles/{z}/{x}/{y}.png`,
  attribution: "&copy; OpenStreetMap contributors",
  maxZoom: 19,
});

/**
 * An origin as it may stand in the policy: https (http only on the loopback host, the app's own
 * scheme for the desktop shell), a plain host name and port, nothing else; else "".
 */
export function policyOrigin(value: string): string {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return "";
  }
  const loopback = url.hostname === "127.0.0.1" || url.hostname === "localhost" || url.hostname === "[::1]";
  const allowed = url.protocol === "https:" || url.protocol === "orrivale:" || (url.protocol === "http:" && loopback);
  if (!allowed || url.username || url.password) return "";
  const origin = `${url.protocol}//${url.host}`.toLowerCase();
  return /^[a-z]+:\/\/(\[::1\]|[a-z0-9.-]+)(:\d+)?$/.test(origin) ? origin : "";
}

/** The frame's content policy: no network at all, pictures only from the listed origins. */
export function appPolicy(pageOrigin: string, apiOrigin: string, storageOrigins: readonly string[]): string {
  const page = policyOrigin(pageOrigin);
  const images = [...new Set([page, policyOrigin(apiOrigin), ...storageOrigins.map(policyOrigin), ...AVATAR_ORIGINS])]
    .filter(Boolean)
    .join(" ");
  return [
    "default-src 'none'",
    `img-src data: blob: ${images}`.trim(),
    "media-src data: blob:",
    `font-src data: ${page}`.trim(),
    `style-src 'unsafe-inline' ${page}`.trim(),
    `script-src 'unsafe-inline' ${page}`.trim(),
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join("; ");
}

const escapeAttr = (value: string) =>
  value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
/** Text that goes inside a script or style element, unable to end it ("</script" in any case). */
export const inlineText = (text: string) => text.replace(/<\/(script|style)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
/** JSON for an inline script: every "<" escaped, so no markup can start inside it. */
export const inlineJson = (value: unknown) =>
  JSON.stringify(value)
    .replace(/</g, "\\u003c")
    .replace(/\u2028/g, "\\u2028")
    .replace(/\u2029/g, "\\u2029");

/** The libraries a manifest names, in its order; a manifest that is not JSON names none. */
export function manifestLibraries(manifest: string | undefined): string[] {
  if (!manifest) return [];
  try {
    const parsed: unknown = JSON.parse(manifest);
    const libs = parsed && typeof parsed === "object" ? (parsed as { libs?: unknown }).libs : undefined;
    if (!Array.isArray(libs)) return [];
    return [...new Set(libs.filter((n): n is string => typeof n === "string" && Object.hasOwn(APP_LIBRARIES, n)))];
  } catch {
    return [];
  }
}

/**
 * The app's HTML, parsed inert, with every element numbered in document order (from 1) in
 * `data-ae`; refresh, cookie and policy metas and `<base>` are dropped.
 */
export function numberedBody(html: string): string {
  const doc = new DOMParser().parseFromString(`<!doctype html><html><head></head><body>${html}`, "text/html");
  doc.body.querySelectorAll("meta[http-equiv], base").forEach((el) => el.remove());
  let n = 0;
  doc.body.querySelectorAll("*").forEach((el) => el.setAttribute("data-ae", String(++n)));
  return doc.body.innerHTML;
}

/** The whole frame document of one app version. */
export function buildAppDocument(setting: FrameSetting): string {
  const { code, pageOrigin, apiOrigin } = setting;
  const page = policyOrigin(pageOrigin);
  const api = policyOrigin(apiOrigin) || apiOrigin;
  const files = code.files ?? {};
  const assets: Record<string, string> = {};
  for (const [name, url] of Object.entries(code.assets ?? {}))
    if (typeof url === "string") assets[name] = setting.assetData?.[name] ?? url;

  const kit = setting.kit
    ? [
        `<style>${inlineText(setting.kit.css)}</style>`,
        `<script>window.__orrivaleMap=${inlineJson(mapSettings(api))};</script>`,
        `<script>window.__orrivaleAssets=${inlineJson(assets)};</script>`,
        `<script>${inlineText(setting.kit.bridge)}</script>`,
      ]
    : [
        `<link rel="preload" as="style" href="${escapeAttr(`${page}${KIT_PATH}kit.css`)}">`,
        `<link rel="preload" as="script" href="${escapeAttr(`${page}${KIT_PATH}bridge.js`)}">`,
        `<link rel="stylesheet" href="${escapeAttr(`${page}${KIT_PATH}kit.css`)}">`,
        `<script>window.__orrivaleMap=${inlineJson(mapSettings(api))};</script>`,
        `<script>window.__orrivaleAssets=${inlineJson(assets)};</script>`,
        `<script src="${escapeAttr(`${page}${KIT_PATH}bridge.js`)}"></script>`,
      ];

  const libraries = manifestLibraries(files["orrivale.json"]).flatMap((name) => {
    const lib = APP_LIBRARIES[name]!;
    const styles = (lib.styles ?? []).map((path) => {
      const text = setting.libraryTexts?.get(path);
      return text !== undefined
        ? `<style>${inlineText(text)}</style>`
        : `<link rel="stylesheet" href="${escapeAttr(page + path)}">`;
    });
    const scripts = lib.scripts.map((path) => {
      const text = setting.libraryTexts?.get(path);
      return text !== undefined
        ? `<script>${inlineText(text)}</script>`
        : `<script src="${escapeAttr(page + path)}"></script>`;
    });
    return [...styles, ...scripts];
  });
  const { base, edits } = splitEdits(files["style.css"] ?? "");

  return [
    "<!doctype html>",
    `<html lang="en"${setting.dark ? ' class="dark-mode"' : ""}>`,
    "<head>",
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttr(appPolicy(pageOrigin, apiOrigin, setting.storageOrigins))}">`,
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    ...kit,
    ...libraries,
    `<style>${inlineText(base)}</style>`,
    `<style data-ae-ui data-ae-edits>${inlineText(editRules(readEditBlock(edits)))}</style>`,
    "</head>",
    `<body>${numberedBody(files["index.html"] ?? "")}`,
    `<script type="module">${inlineText(files["app.js"] ?? "")}</script>`,
    "</body></html>",
  ].join("");
}
