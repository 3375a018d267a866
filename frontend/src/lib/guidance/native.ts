/**
 * The native queries behind a guidance context. None of them fails its caller: each degrades to
 * none, an empty list or the all-none application context.
 */
import * as commands from "../core/commands";
import type { AppContext } from "./guide-next";

/** The pointer in global points, or null. */
export async function readCursorPosition(): Promise<{ x: number; y: number } | null> {
  try {
    const position = await commands.getCursorPosition();
    if (!Array.isArray(position)) return null;
    const [x, y] = position;
    return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
  } catch {
    return null;
  }
}

const text = (value: unknown) => (typeof value === "string" ? value : null);

export function emptyAppContext(): AppContext {
  return { app: null, windowTitle: null, url: null, tabTitle: null, appVersion: null, appState: null, runningApps: [] };
}

/** The application in front and its window, page and version; the all-none context on failure. */
export async function readActiveAppContext(): Promise<AppContext> {
  try {
    const reply = await commands.getActiveAppContext();
    if (!reply || typeof reply !== "object") return emptyAppContext();
    return {
      app: text(reply.app),
      windowTitle: text(reply.window_title),
      url: text(reply.url),
      tabTitle: text(reply.tab_title),
      appVersion: text(reply.app_version),
      appState: reply.app_state ?? null,
      runningApps: Array.isArray(reply.running_apps)
        ? reply.running_apps.filter((name): name is string => typeof name === "string")
        : [],
    };
  } catch {
    return emptyAppContext();
  }
}

let installedApps: string[] | null = null;

/** The installed applications, kept once the list is not empty (an empty one is asked again). */
export async function readInstalledApps(): Promise<string[]> {
  if (installedApps) return installedApps;
  try {
    const names = await commands.listInstalledApps();
    const list = Array.isArray(names) ? names.filter((name): name is string => typeof name === "string") : [];
    if (list.length) installedApps = list;
    return list;
  } catch {
    return [];
  }
}

/** Forgets the kept list (tests). */
export function forgetInstalledApps(): void {
  installedApps = null;
}

export async function getAgentUserId(): Promise<string | null> {
  try {
    return text(await commands.getAgentUserId());
  } catch {
    return null;
  }
}

export async function setGuidanceActive(active: boolean): Promise<void> {
  try {
    await commands.setGuidanceActive(active);
  } catch {
    /* ignored: guidance goes on either way */
  }
}
