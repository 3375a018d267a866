/** The page's direct-message threads, fed by the page's realtime socket. */
import { realtimeSocket } from "../realtime/page-realtime";
import { createDmThreads } from "./dm-store";

export const dmThreads = createDmThreads({ socket: realtimeSocket });

realtimeSocket.subscribe((frame) => {
  const viewer = realtimeSocket.connectedUser;
  if (viewer) dmThreads.applyFrame(frame, viewer);
});
