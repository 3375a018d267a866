/**
 * The realtime socket of this page: one layer, connected for the signed-in user by the signed-in
 * shell, registered as the page's realtime source, following the window's focus, visibility and
 * input (for `looking` and presence) and the session token (to try again after a stop for sign-in).
 */
import { backendBase } from "../core/config";
import { onSessionTokenChange } from "../core/token-store";
import { dmRequest, DMAuthenticationError } from "../core/dm-api";
import { setRealtimeSource } from "../core/realtime-source";
import { GapRefresher } from "./gap-refresh";
import { RealtimeSocket, type SocketLike } from "./realtime-socket";

/** Input older than this leaves the user not looking. */
export const LOOKING_INPUT_MS = 90_000;

const pageStartedAt = Date.now();
let lastInputAt = pageStartedAt;

const visible = () => typeof document !== "undefined" && document.visibilityState === "visible";
const focused = () => typeof document !== "undefined" && document.hasFocus();

/** `ws:` or `wss:` URL of the socket on the API origin. */
export function realtimeSocketUrl(base: string, ticket: string, leadMs: number): string {
  const url = new URL("/api/dms/ws", base);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  url.searchParams.set("ticket", ticket);
  url.searchParams.set("lead_ms", String(leadMs));
  return url.toString();
}

/** Whether the user is looking at the page: visible, focused and used within the last 90 s. */
export const pageLooking = () => visible() && focused() && Date.now() - lastInputAt <= LOOKING_INPUT_MS;

export const realtimeSocket = new RealtimeSocket({
  async fetchTicket() {
    const answer = await dmRequest<{ token?: unknown }>("/realtime-token", { method: "POST" });
    if (typeof answer?.token !== "string" || !answer.token) throw new Error("The service gave no realtime ticket");
    return answer.token;
  },
  isAuthError: (error) => error instanceof DMAuthenticationError,
  socketUrl: (ticket, leadMs) => realtimeSocketUrl(backendBase || window.location.origin, ticket, leadMs),
  openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
  now: () => Date.now(),
  random: () => Math.random(),
  isHidden: () => !visible(),
  isLooking: pageLooking,
  pageStartedAt,
});

/** The page's refresh-after-gap registry over its socket. */
export const gapRefresher = new GapRefresher(realtimeSocket);

let attached: (() => void) | null = null;

/** Starts following the window and the token; the returned function stops it. */
function attachPage(socket: RealtimeSocket): () => void {
  let hiddenAt: number | null = visible() ? null : Date.now();
  const onInput = (event: Event) => {
    if (!event.isTrusted) return;
    const idle = Date.now() - lastInputAt > LOOKING_INPUT_MS;
    lastInputAt = Date.now();
    if (idle && visible() && focused()) socket.ping();
  };
  const onFocusChange = () => socket.ping();
  const onVisibility = () => {
    socket.send({ type: visible() ? "dm.presence.active" : "dm.presence.away" });
    socket.ping();
    if (!visible()) {
      hiddenAt ??= Date.now();
      return;
    }
    if (hiddenAt !== null) {
      const hiddenMs = Date.now() - hiddenAt;
      hiddenAt = null;
      gapRefresher.pageShown(hiddenMs);
    }
  };
  const inputs = ["pointerdown", "keydown", "wheel", "touchstart", "pointermove"] as const;
  for (const name of inputs) window.addEventListener(name, onInput, { capture: true, passive: true });
  window.addEventListener("focus", onFocusChange);
  window.addEventListener("blur", onFocusChange);
  document.addEventListener("visibilitychange", onVisibility);
  const stopToken = onSessionTokenChange((token) => socket.tokenChanged(token));
  const unregister = setRealtimeSource(socket.asSource());
  return () => {
    for (const name of inputs) window.removeEventListener(name, onInput, { capture: true });
    window.removeEventListener("focus", onFocusChange);
    window.removeEventListener("blur", onFocusChange);
    document.removeEventListener("visibilitychange", onVisibility);
    stopToken();
    unregister();
  };
}

/** Connects the page's socket for a user (or disconnects it for none). */
export function followRealtimeUser(userId: string | null | undefined): void {
  if (!userId) {
    realtimeSocket.disconnect();
    attached?.();
    attached = null;
    return;
  }
  attached ??= attachPage(realtimeSocket);
  realtimeSocket.connect(userId);
}
