/**
 * Pelloch in Chrome, as the main pages see it: whether the feature is on, which state the browser
 * extension is in on this page, the connect hand-shake with the extension, and the account's
 * connected browsers, the sites the assistant may always use and its recent browser actions.
 */
import { apiFetch, apiJson, apiPath, ApiError } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { isDesktopShell } from "../core/bridge";
import { listIn, objectOf, optionalText, text } from "./fields";

// The feature flag.

let enabledAnswer: Promise<boolean> | null = null;

/** Asked once per page load; a failure counts as off and is asked again on the next call. */
export function chromeEnabled(): Promise<boolean> {
  if (!enabledAnswer) {
    const asked = apiJson<{ enabled?: unknown }>("/api/chrome/enabled").then((answer) => answer?.enabled === true);
    enabledAnswer = asked;
    asked.catch(() => {
      if (enabledAnswer === asked) enabledAnswer = null;
    });
  }
  return enabledAnswer.catch(() => false);
}

/** Forgets the flag (tests of one page life). */
export function forgetChromeEnabled(): void {
  enabledAnswer = null;
}

// The extension on this page.

export type ExtensionState = "connected" | "installed" | "missing" | "unsupported";

export const CONNECTED_ATTRIBUTE = "data-pelloch-chrome";
export const INSTALLED_ATTRIBUTE = "data-orrivale-extension";

export interface ExtensionSignals {
  connectedMark: boolean;
  installedMark: boolean;
  /** The browser exposes the Chrome extension object. */
  chromeObject: boolean;
  desktopShell: boolean;
}

export function extensionStateOf(signals: ExtensionSignals): ExtensionState {
  if (signals.connectedMark) return "connected";
  if (signals.installedMark) return "installed";
  if (signals.chromeObject && !signals.desktopShell) return "missing";
  return "unsupported";
}

export function readExtensionSignals(doc: Document = document): ExtensionSignals {
  const root = doc.documentElement;
  return {
    connectedMark: root.hasAttribute(CONNECTED_ATTRIBUTE),
    installedMark: root.hasAttribute(INSTALLED_ATTRIBUTE),
    chromeObject: typeof (window as unknown as { chrome?: unknown }).chrome === "object",
    desktopShell: isDesktopShell(),
  };
}

/** Calls `onChange` whenever either of the extension's attributes changes; returns the stop. */
export function watchExtensionState(onChange: (state: ExtensionState) => void, doc: Document = document): () => void {
  const observer = new MutationObserver(() => onChange(extensionStateOf(readExtensionSignals(doc))));
  observer.observe(doc.documentElement, {
    attributes: true,
    attributeFilter: [CONNECTED_ATTRIBUTE, INSTALLED_ATTRIBUTE],
  });
  return () => observer.disconnect();
}

/** An unsupported browser whose account already has connected Chrome browsers counts as connected. */
export function effectiveExtensionState(state: ExtensionState, accountHasBrowsers: boolean): ExtensionState {
  return state === "unsupported" && accountHasBrowsers ? "connected" : state;
}

export const EXTENSION_ROW_STATUS: Record<ExtensionState, string> = {
  connected: "Connected",
  installed: "Finish setup",
  missing: "Connect",
  unsupported: "Connect",
};

/** Where the extension is added (its store page). */
export const EXTENSION_STORE_URL = "https://chromewebstore.google.com/detail/pelloch-for-chrome";

export const CONNECT_MESSAGE = "orrivale:connect-chrome";
export const CONNECT_DONE_MESSAGE = "orrivale:connect-chrome:done";
export const CONNECT_TIMEOUT_MS = 20_000;

export type ConnectResult = { ok: true; opened: boolean } | { ok: false };

/**
 * Asks the extension (through this window) to connect this Chrome, and waits for its answer from
 * the same window and origin; no answer within 20 s counts as failed.
 */
export function connectThisChrome(win: Window = window, timeoutMs = CONNECT_TIMEOUT_MS): Promise<ConnectResult> {
  return new Promise((resolve) => {
    const finish = (result: ConnectResult) => {
      win.clearTimeout(timer);
      win.removeEventListener("message", onMessage);
      resolve(result);
    };
    const onMessage = (event: MessageEvent) => {
      if (event.source !== win || event.origin !== win.location.origin) return;
      const data = event.data as { type?: unknown; ok?: unknown; opened?: unknown } | null;
      if (!data || typeof data !== "object" || data.type !== CONNECT_DONE_MESSAGE) return;
      finish(data.ok === true ? { ok: true, opened: data.opened !== false } : { ok: false });
    };
    const timer = win.setTimeout(() => finish({ ok: false }), timeoutMs);
    win.addEventListener("message", onMessage);
    win.postMessage({ type: CONNECT_MESSAGE }, win.location.origin);
  });
}

// The account's browsers.

export interface ChromeDevice {
  id: string;
  name: string;
  online: boolean;
  last_seen_at: string | null;
}

export type GrantAccess = "read" | "act" | "blocked";

export interface ChromeGrant {
  id: string;
  origin: string;
  access: GrantAccess;
}

export interface ChromeAction {
  id: string;
  summary: string;
  origin: string | null;
  decision: string | null;
}

export interface BrowsersState {
  devices: ChromeDevice[];
  grants: ChromeGrant[];
  actions: ChromeAction[];
}

function readDevice(value: unknown): ChromeDevice {
  const r = objectOf(value, "browser");
  return {
    id: text(r, "id", "browser"),
    name: optionalText(r, "name", "browser") ?? "Chrome",
    online: r.online === true,
    last_seen_at: optionalText(r, "last_seen_at", "browser"),
  };
}

function readGrant(value: unknown): ChromeGrant {
  const r = objectOf(value, "site");
  const access = text(r, "access", "site");
  if (access !== "read" && access !== "act" && access !== "blocked")
    throw new Error(`site: unknown access ${JSON.stringify(access)}`);
  return { id: text(r, "id", "site"), origin: text(r, "origin", "site"), access };
}

function readAction(value: unknown): ChromeAction {
  const r = objectOf(value, "browser action");
  return {
    id: text(r, "id", "browser action"),
    summary: text(r, "summary", "browser action"),
    origin: optionalText(r, "origin", "browser action"),
    decision: optionalText(r, "decision", "browser action"),
  };
}

export async function loadBrowsers(): Promise<BrowsersState> {
  const [devices, grants, actions] = await Promise.all([
    apiJson<unknown>("/api/chrome/devices"),
    apiJson<unknown>("/api/chrome/grants"),
    apiJson<unknown>("/api/chrome/actions?limit=10"),
  ]);
  return {
    devices: listIn(devices, "devices", "browsers").map(readDevice),
    grants: listIn(grants, "grants", "sites").map(readGrant),
    actions: listIn(actions, "actions", "browser actions").map(readAction),
  };
}

async function remove(path: string): Promise<void> {
  const response = await apiFetch(path, { method: "DELETE" });
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

export const disconnectBrowser = (id: string) => remove(apiPath`/api/chrome/devices/${id}`);
export const removeSiteGrant = (id: string) => remove(apiPath`/api/chrome/grants/${id}`);

// Texts.

export function hostOf(origin: string | null): string {
  if (!origin) return "";
  try {
    return new URL(origin).hostname;
  } catch {
    return origin;
  }
}

export const ACCESS_TEXT: Record<GrantAccess, string> = { read: "can read", act: "can act", blocked: "blocked" };

/** "Online", "Last seen just now", "Last seen " + the relative time, or "Offline". */
export function deviceSeenText(
  device: ChromeDevice,
  relative: (iso: string) => string,
  now: number = Date.now(),
): string {
  if (device.online) return "Online";
  if (!device.last_seen_at) return "Offline";
  const seen = Date.parse(device.last_seen_at);
  if (Number.isNaN(seen)) return "Offline";
  if (now - seen < 60_000) return "Last seen just now";
  return `Last seen ${relative(device.last_seen_at)}`;
}

/** An action's line: its summary, its host, and "you said no" or "blocked", joined by " · ". */
export function actionLine(action: ChromeAction): string {
  const parts = [action.summary, hostOf(action.origin)];
  if (action.decision === "refused") parts.push("you said no");
  else if (action.decision === "blocked") parts.push("blocked");
  return parts.filter(Boolean).join(" · ");
}

/** The card's value: the browser's name, or the count of browsers. */
export function browsersValue(devices: readonly ChromeDevice[]): string {
  if (devices.length === 1) return devices[0]!.name;
  return devices.length === 0 ? "" : `${devices.length} browsers`;
}
