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
export { realtimeSocket, followRealtimeUser, realtimeSocketUrl } from "./page-realtime";
export { useRealtimeConnection, useRealtimeState } from "./useRealtimeSocket";
