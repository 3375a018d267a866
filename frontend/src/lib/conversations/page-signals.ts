/**
 * The page events the engine follows. The user event stream raises the assistant's events as
 * window `CustomEvent`s with the stream's event as `detail` (`pelloch:turn`, `pelloch:replies`,
 * `sse:pelloch:background`, `sse:connected`), the voice conversation raises `pelloch:voice-call`,
 * and the browser gives the page's own wake-up signals. Anything that dispatches these events on
 * the window (the event stream, a test) drives the engine.
 */

export const TURN_EVENT = "pelloch:turn";
export const REPLIES_EVENT = "pelloch:replies";
export const VOICE_CALL_EVENT = "pelloch:voice-call";
export const BACKGROUND_EVENT = "sse:pelloch:background";
export const CONNECTED_EVENT = "sse:connected";

export interface TurnSignal {
  conversation_id?: string;
  status?: string;
}

export interface RepliesSignal {
  conversation_id?: string;
  message_id?: string;
  options?: unknown;
}

export interface VoiceCallSignal {
  conversation_id?: string;
  status?: "started" | "ended";
  continuation?: boolean;
}

export interface ConnectedSignal {
  /** The data scopes that changed during the gap; null or absent when not known. */
  changed?: string[] | null;
}

/** Listens to a window event's detail; answers the function that stops listening. */
export function onPageEvent<T>(name: string, handler: (detail: T | undefined) => void): () => void {
  if (typeof window === "undefined") return () => {};
  const listener = (event: Event) => handler((event as CustomEvent<T>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

export type WakeReason = "visible" | "focus" | "online" | "pageshow";

/**
 * Calls back when the page may have slept or lost its connection: it became visible, the window
 * got focus, the network came back, or the page returned from the back-forward cache.
 */
export function onPageWake(handler: (reason: WakeReason) => void): () => void {
  if (typeof window === "undefined") return () => {};
  const visible = () => {
    if (document.visibilityState === "visible") handler("visible");
  };
  const focus = () => handler("focus");
  const online = () => handler("online");
  const pageshow = () => handler("pageshow");
  document.addEventListener("visibilitychange", visible);
  window.addEventListener("focus", focus);
  window.addEventListener("online", online);
  window.addEventListener("pageshow", pageshow);
  return () => {
    document.removeEventListener("visibilitychange", visible);
    window.removeEventListener("focus", focus);
    window.removeEventListener("online", online);
    window.removeEventListener("pageshow", pageshow);
  };
}

export function pageIsVisible(): boolean {
  return typeof document === "undefined" || document.visibilityState !== "hidden";
}

export function pageIsVisibleAndFocused(): boolean {
  return pageIsVisible() && (typeof document === "undefined" || document.hasFocus());
}

/** Whether a wanted data scope covers a changed one ("dm" covers "dm:c1"; "*" stands for any part). */
export function scopeMatches(wanted: string, changed: string): boolean {
  const want = wanted.split(":");
  const got = changed.split(":");
  return want.every((part, i) => i < got.length && (part === got[i] || part === "*" || got[i] === "*"));
}

/**
 * Whether a listener of the "pelloch" scope should refresh after a reconnect: when the changed
 * scopes are not known, or one of them is the assistant's; not when nothing changed.
 */
export function connectedConcernsPelloch(detail: ConnectedSignal | undefined): boolean {
  const changed = detail?.changed;
  if (!Array.isArray(changed)) return true;
  return changed.some((scope) => typeof scope === "string" && scopeMatches("pelloch", scope));
}

/**
 * Calls back once at least half of the element is on screen (and again each time it comes back);
 * answers the function that stops watching. Without IntersectionObserver nothing is reported.
 */
export function watchHalfVisible(element: Element, onVisible: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") return () => {};
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((entry) => entry.isIntersecting && entry.intersectionRatio >= 0.5)) onVisible();
    },
    { threshold: 0.5 },
  );
  observer.observe(element);
  return () => observer.disconnect();
}
