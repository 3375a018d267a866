/**
 * Operations on whole transcripts that more than one road needs: putting a page the service
 * returned after what only this page holds, telling whether a page differs from what is shown,
 * and ordering merged messages.
 */
import { featureOfTool, messageKey, type Feature, type TranscriptMessage } from "./types";

/**
 * The local messages before the first one the service returned, then the service's messages.
 * When the local transcript does not hold that first message, the page covers all of it.
 */
export function spliceServerPage(
  local: readonly TranscriptMessage[],
  page: readonly TranscriptMessage[],
): TranscriptMessage[] {
  const first = page[0];
  if (!first) return [...local];
  const at = local.findIndex((m) => messageKey(m) === messageKey(first));
  return [...(at >= 0 ? local.slice(0, at) : []), ...page];
}

const toolsText = (m: TranscriptMessage) => JSON.stringify(m.tools ?? []);

/** Whether the page has a message the transcript lacks, or one whose content or tools differ. */
export function pageDiffers(local: readonly TranscriptMessage[], page: readonly TranscriptMessage[]): boolean {
  const byKey = new Map(local.map((m) => [messageKey(m), m]));
  return page.some((m) => {
    const mine = byKey.get(messageKey(m));
    return !mine || mine.content !== m.content || toolsText(mine) !== toolsText(m);
  });
}

const time = (m: TranscriptMessage) => {
  const t = m.createdAt ? Date.parse(m.createdAt) : NaN;
  return Number.isNaN(t) ? 0 : t;
};

/** Merges a page into a transcript by message id (the page wins), ordered by time, then id. */
export function mergeByTime(
  local: readonly TranscriptMessage[],
  page: readonly TranscriptMessage[],
): TranscriptMessage[] {
  const merged = new Map<string, TranscriptMessage>();
  for (const m of local) merged.set(messageKey(m), m);
  for (const m of page) merged.set(messageKey(m), m);
  return [...merged.values()].sort(
    (a, b) => time(a) - time(b) || (messageKey(a) < messageKey(b) ? -1 : messageKey(a) > messageKey(b) ? 1 : 0),
  );
}

/** The features the completed tool calls of these messages give. */
export function featuresOf(messages: readonly TranscriptMessage[]): Feature[] {
  const found = new Set<Feature>();
  for (const m of messages) {
    for (const tool of m.tools ?? []) {
      const feature = tool.status === "completed" ? featureOfTool(tool.tool) : undefined;
      if (feature) found.add(feature);
    }
  }
  return [...found];
}

export function lastAssistantText(messages: readonly TranscriptMessage[]): string | undefined {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (messages[i]!.role === "assistant") return messages[i]!.content;
  }
  return undefined;
}

/**
 * A send's transcript put on a history that changed while it ran (the first page arrived after
 * the send began): the history and the messages the send started from, in time order, then what
 * the send added. The send's own messages stay last whatever the clocks say, since their times
 * are this device's while the history's are the service's.
 */
export function rebaseTranscript(
  history: readonly TranscriptMessage[],
  base: readonly TranscriptMessage[],
  transcript: readonly TranscriptMessage[],
): TranscriptMessage[] {
  const baseKeys = new Set(base.map(messageKey));
  const historyKeys = new Set(history.map(messageKey));
  const started = transcript.filter((m) => baseKeys.has(messageKey(m)));
  const added = transcript.filter((m) => !baseKeys.has(messageKey(m)) && !historyKeys.has(messageKey(m)));
  return [...mergeByTime(history, started), ...added];
}
