export {
  RealtimeSocket,
  reconnectDelay,
  reconnectBase,
  CONFIRM_TIMEOUT_MS,
  PING_INTERVAL_MS,
  type ConnectionState,
  type RealtimeState,
  type RealtimeDeps,
  type SocketLike,
} from "./realtime-socket";
export { realtimeSocket, followRealtimeUser, realtimeSocketUrl, gapRefresher } from "./page-realtime";
export { GapRefresher, QUIET_WAIT_WINDOW_MS } from "./gap-refresh";
export { useRealtimeConnection, useRealtimeState, useRealtimeRefresh } from "./useRealtimeSocket";
