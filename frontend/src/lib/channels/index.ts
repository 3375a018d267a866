export * from "./channel-list";
export * from "./message-rules";
export * from "./client";
export * from "./arrangement";
export * from "./prefs";
export { ReactionQueue } from "./reaction-queue";
export {
  createChannels,
  placeKey,
  LIST_REUSE_MS,
  LIST_REVISION_TRUST_MS,
  THREAD_REREAD_MS,
  MISSING_HISTORY,
  OLDER_FAILED,
  type Channels,
  type ChannelsState,
} from "./channel-store";
export { channels } from "./page-channels";
