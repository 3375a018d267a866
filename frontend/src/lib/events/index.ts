export { UserEventStream, defaultStreamOptions, type StreamState, type UserEvent } from "./user-event-stream";
export { dispatchUserEvent, type UserEventCallbacks } from "./dispatch";
export { surfaceKeys, isNestedSurface, isSurfaceActive } from "./surfaces";
export { scopeMatches, shouldRefreshAfterGap, changedScopesOf } from "./scopes";
export {
  setRealtimeSource,
  subscribeRealtime,
  askRealtimeQuiet,
  socketRealtimeSource,
  type RealtimeFrame,
  type RealtimeSource,
} from "../core/realtime-source";
export { seenReporter } from "./seen-reports";
export { useUserEvents, type UserEvents } from "./useUserEvents";
export { UserEventsProvider, useUserEventsState } from "./UserEventsProvider";
export { useDesktopNotices } from "./useDesktopNotices";
export { useActivityPing } from "./useActivityPing";
export { useOpenedDesktopNotification } from "./useOpenedDesktopNotification";
export { useNotificationSurface } from "./useNotificationSurface";
export { useUnreadBadge } from "./useUnreadBadge";
export { UserLiveLinks } from "./UserLiveLinks";
