/**
 * The pages' only contact with the desktop shell. The shell injects one frozen global,
 * `window.__ORRIVALE_IPC__`, into the top frame of its pages; its per-launch secret stays inside
 * that object's closure. Nothing else in the interface reads that global: everything goes through
 * `isDesktopShell`, `invoke` and the event helpers here, so the website (where the global is
 * absent) and the shell differ in this one module.
 */

export type ShellPlatform = "linux" | "macos";

interface ShellIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void, target?: EventTarget): Promise<() => void>;
  platform: { platform: ShellPlatform };
  /** The label of the window the shell loaded this page into. */
  windowLabel?: string;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string };

export type WindowLabel = "main" | "agent-island" | "cursor-companion";

function ipc(): ShellIpc | undefined {
  try {
    const candidate = (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__;
    if (!candidate || typeof candidate !== "object") return undefined;
    const shaped = candidate as Partial<ShellIpc>;
    return typeof shaped.invoke === "function" ? (shaped as ShellIpc) : undefined;
  } catch {
    return undefined;
  }
}

/** True inside the desktop shell; reading it never throws. */
export function isDesktopShell(): boolean {
  return ipc() !== undefined;
}

/**
 * The desktop features (agent, integrations, the update check) are on inside the shell on every
 * desktop platform, not only on a Mac.
 */
export function isMacDesktop(): boolean {
  return isDesktopShell();
}

/** The platform the shell runs on, for modifier glyphs and shortcuts; undefined in a browser. */
export function shellPlatform(): ShellPlatform | undefined {
  try {
    const value = ipc()?.platform?.platform;
    return value === "linux" || value === "macos" ? value : undefined;
  } catch {
    return undefined;
  }
}

const WINDOW_LABELS: readonly string[] = ["main", "agent-island", "cursor-companion"];

/** The label of the window hosting this page: the shell's word for it, else the page it loaded. */
export function currentWindowLabel(): WindowLabel {
  try {
    const label = ipc()?.windowLabel;
    if (typeof label === "string" && WINDOW_LABELS.includes(label)) return label as WindowLabel;
  } catch {
    /* fall back to the page */
  }
  const path = window.location.pathname;
  if (path === "/island.html") return "agent-island";
  if (path === "/companion.html") return "cursor-companion";
  return "main";
}

export function isMainWindow(): boolean {
  return currentWindowLabel() === "main";
}

/**
 * Calls a native command. Resolves with its JSON reply and rejects with its message text.
 * Outside the shell it rejects at once; callers test `isDesktopShell` first.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = ipc();
  if (!bridge) return Promise.reject(`Command ${cmd} needs the desktop shell`);
  try {
    return bridge.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

/** Listens to an event of the shell or of another window; resolves to the unlisten function. */
export function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  label?: WindowLabel,
): Promise<() => void> {
  const bridge = ipc();
  if (!bridge) return Promise.reject(`Events need the desktop shell`);
  const target: EventTarget = label ? { kind: "AnyLabel", label } : { kind: "Any" };
  return bridge.listen(event, handler as (e: ShellEvent) => void, target);
}

/** As `listen`, but the handler runs for the first event only. */
export async function once<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  label?: WindowLabel,
): Promise<() => void> {
  let done = false;
  // Declared before the call: an event may arrive while `listen` is still resolving, and its
  // handler must find the binding (empty) instead of hitting it uninitialised.
  let unlisten: (() => void) | undefined;
  // eslint-disable-next-line prefer-const
  unlisten = await listen<T>(
    event,
    (e) => {
      if (done) return;
      done = true;
      unlisten?.();
      handler(e);
    },
    label,
  );
  if (done) unlisten();
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload: payload ?? null });
}

export function emitTo(label: WindowLabel, event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", {
    target: { kind: "AnyLabel", label },
    event,
    payload: payload ?? null,
  });
}
