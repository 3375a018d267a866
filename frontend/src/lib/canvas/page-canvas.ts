/** The page's canvas boards, read again when a member's change is told over the page's socket. */
import { realtimeSocket } from "../realtime/page-realtime";
import { createCanvas } from "./canvas-store";

export const canvas = createCanvas();
realtimeSocket.subscribe((frame) => canvas.applyFrame(frame));
