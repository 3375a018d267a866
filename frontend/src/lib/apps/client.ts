/** The group apps' calls that are not the bridge's: opening versions in a batch. */
import { apiPath } from "../core/api";
import { communityRequest } from "../communities/request";
import { openBatcher } from "./open";

/** One batch per group: POST /api/communities/apps/open. */
export const openAppVersion = openBatcher((communityId, apps) =>
  communityRequest("/api/communities/apps/open", { method: "POST", json: { community_id: communityId, apps } }),
);

/** The reads an app version makes when it opens, so the next member's first open is answered at once. */
export const postFirstReads = (communityId: string, channelId: string, version: number, reads: unknown[]) =>
  communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}/app/first-reads`, {
    method: "POST",
    json: { version, reads },
  });

const firstReadsPosted = new Set<string>();
/** Whether the first reads of this version were already posted in this page's life (and marks them so). */
export function firstReadsDue(channelId: string, version: number): boolean {
  const key = `${channelId}:${version}`;
  if (firstReadsPosted.has(key)) return false;
  firstReadsPosted.add(key);
  return true;
}

/** The reads the channel list gives for an app version, if any. */
export function listedFirstReads(channel: Record<string, unknown>, version: number): unknown[] | null {
  const listed = channel.first_reads;
  const entries = Array.isArray(listed) ? listed : listed ? [listed] : [];
  for (const e of entries)
    if (e && typeof e === "object" && (e as { version?: unknown }).version === version) {
      const reads = (e as { reads?: unknown }).reads;
      if (Array.isArray(reads)) return reads;
    }
  return null;
}

/** Moves an app from the group's chat into a channel of its own. */
export const promoteApp = (communityId: string, channelId: string) =>
  communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}/promote`, { method: "POST" });

/** The asked member's answer to the build question. */
export const answerBuildQuestion = (communityId: string, channelId: string, questionId: string, answer: string) =>
  communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}/app/questions/${questionId}/answer`, {
    method: "POST",
    json: { answer },
  });

/** Who has the app open; `leaving` when the member closed it. */
export const postPresence = (communityId: string, channelId: string, leaving: boolean) =>
  communityRequest(apiPath`/api/communities/${communityId}/channels/${channelId}/app/presence`, {
    method: "POST",
    json: { leaving },
  });

export const PRESENCE_EVERY_MS = 10_000;
export const LEAVING_AFTER_MS = 1500;
const leaving = new Map<string, ReturnType<typeof setTimeout>>();

/**
 * Tells the service the member has the app open: at once, every 10 s and when the page shows
 * again, never while it is hidden. The returned close waits 1.5 s and says the member left,
 * unless the app was opened again meanwhile.
 */
export function showPresence(communityId: string, channelId: string): () => void {
  const key = `${communityId}:${channelId}`;
  const pendingLeave = leaving.get(key);
  if (pendingLeave) clearTimeout(pendingLeave);
  leaving.delete(key);
  const tell = () => {
    if (document.visibilityState === "visible") void postPresence(communityId, channelId, false).catch(() => {});
  };
  tell();
  const timer = setInterval(tell, PRESENCE_EVERY_MS);
  document.addEventListener("visibilitychange", tell);
  return () => {
    clearInterval(timer);
    document.removeEventListener("visibilitychange", tell);
    leaving.set(
      key,
      setTimeout(() => {
        leaving.delete(key);
        void postPresence(communityId, channelId, true).catch(() => {});
      }, LEAVING_AFTER_MS),
    );
  };
}
