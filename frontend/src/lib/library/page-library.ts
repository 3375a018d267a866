/** The page's group libraries, read again when a member's change is told over the page's socket. */
import { realtimeSocket } from "../realtime/page-realtime";
import { createLibrary } from "./library-store";

export const library = createLibrary();
realtimeSocket.subscribe((frame) => library.applyFrame(frame));
