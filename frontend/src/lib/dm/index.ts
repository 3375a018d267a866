export { dmRequest, DMAuthenticationError, DMRequestError, DM_REQUEST_FAILED } from "../core/dm-api";
export { createDmThreads, sendFailureReason, DM_PAGE_SIZE, type DmThreads, type DmThreadsState } from "./dm-store";
export { dmThreads, setOpenDmConversation } from "./page-dm";
export * from "./messages";
export { ReadCoalescer, type ReadMark } from "./read-marks";
export { SendQueues } from "./send-queue";
export { OutgoingTyping, IncomingTyping, TYPING_IDLE_MS, TYPING_SHOWN_MS } from "./typing";
