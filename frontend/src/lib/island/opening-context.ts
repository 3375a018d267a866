/**
 * The island's opening context: the shell completes it in the background after the window opens,
 * so the page asks up to 20 times, 100 ms apart, and takes the first reply that is not null.
 */
import type { AgentInitData, ScreenshotStatus } from "../core/commands";

export interface IslandContext {
  userId: string;
  selectedText: string;
  screenshot: string | null;
  screenshotStatus: ScreenshotStatus | null;
  conversationId: string | null;
  sourceUrl: string | null;
  pageText: string | null;
}

export const OPENING_ATTEMPTS = 20;
export const OPENING_GAP_MS = 100;

const orNone = (value: string | null | undefined): string | null => (value ? value : null);

export function contextFromInitData(data: AgentInitData): IslandContext {
  return {
    userId: data.user_id ?? "",
    selectedText: data.selected_text ?? "",
    screenshot: orNone(data.screenshot_base64),
    screenshotStatus: data.screenshot_status ?? null,
    conversationId: orNone(data.conversation_id),
    sourceUrl: orNone(data.source_url),
    pageText: orNone(data.page_text),
  };
}

/** Null when every attempt answered null or failed; a failure counts as a null reply. */
export async function pollOpeningContext(
  read: () => Promise<AgentInitData | null>,
  pause: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  attempts = OPENING_ATTEMPTS,
): Promise<IslandContext | null> {
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    try {
      const data = await read();
      if (data) return contextFromInitData(data);
    } catch {
      /* counted as a null reply */
    }
    if (attempt < attempts) await pause(OPENING_GAP_MS);
  }
  return null;
}
