export { dmRequest, DMAuthenticationError, DMRequestError, DM_REQUEST_FAILED } from "../core/dm-api";
export {
  createDmThreads,
  sendFailureReason,
  loadFailureText,
  DM_PAGE_SIZE,
  KEEP_DM_THREADS,
  type DmOutgoingFile,
  type DmThreads,
  type DmThreadsState,
} from "./dm-store";
export { dmThreads, setOpenDmConversation, markNewestWhenLooking, warmDmConversation } from "./page-dm";
export * from "./attachments";
export * from "./messages";
export { ReadCoalescer, type ReadMark } from "./read-marks";
export { SendQueues } from "./send-queue";
export { OutgoingTyping, IncomingTyping, TYPING_IDLE_MS, TYPING_SHOWN_MS } from "./typing";
export * from "./conversations";
export * from "./new-message";
