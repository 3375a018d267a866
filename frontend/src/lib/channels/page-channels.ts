/**
 * The page's channels: one store over the page's realtime socket, for the signed-in user, hearing
 * every frame and each reconnect.
 */
import { realtimeSocket } from "../realtime/page-realtime";
import { getSessionSnapshot } from "../session/session-store";
import { createChannels } from "./channel-store";

export const channels = createChannels({
  socket: {
    isConnected: () => realtimeSocket.current.connectionState === "connected",
    sendConfirmed: (frame) => realtimeSocket.sendConfirmed(frame),
  },
  viewer: () => getSessionSnapshot().userId ?? realtimeSocket.connectedUser,
});

realtimeSocket.subscribe((frame) => channels.applyFrame(frame));
let readyVersion = realtimeSocket.current.readyVersion;
realtimeSocket.onState((state) => {
  if (state.readyVersion === readyVersion) return;
  const first = readyVersion === 0;
  readyVersion = state.readyVersion;
  if (!first) channels.reconnected();
});
