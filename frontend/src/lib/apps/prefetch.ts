/**
 * The code of the signed-in user's recent apps fetched ahead into the apps database, so opening
 * one needs no round trip: not before 3,000 ms after the page started, one app at a time at least
 * 300 ms apart, only while the page is visible and idle and no app is being opened, never when the
 * browser asks to save data. When every recent app is kept, the list is read again after a pause.
 */
import { apiPath } from "../core/api";
import { communityRequest } from "../communities/request";
import { keepCode, keptCode, openingNow, readCode } from "./open";

export const PREFETCH_START_MS = 3000;
export const PREFETCH_SPACING_MS = 300;
export const PREFETCH_PAUSE_MS = 120_000;

interface RecentApp {
  community_id: string;
  channel_id: string;
  version: number;
}

const sleep = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => (clearTimeout(timer), resolve()), { once: true });
  });

/** Resolves once the page is visible, the browser idle and no app opening under way. */
async function quietMoment(signal: AbortSignal) {
  while (!signal.aborted) {
    if (document.visibilityState === "visible" && openingNow() === 0) {
      await new Promise<void>((resolve) =>
        "requestIdleCallback" in window
          ? requestIdleCallback(() => resolve(), { timeout: 5000 })
          : setTimeout(resolve, 50),
      );
      if (document.visibilityState === "visible" && openingNow() === 0) return;
    }
    await sleep(PREFETCH_SPACING_MS, signal);
  }
}

const savesData = () =>
  (navigator as Navigator & { connection?: { saveData?: boolean } }).connection?.saveData === true;

function readRecent(value: unknown): RecentApp[] {
  return (Array.isArray(value) ? value : []).filter(
    (a): a is RecentApp =>
      !!a &&
      typeof a === "object" &&
      typeof (a as RecentApp).community_id === "string" &&
      typeof (a as RecentApp).channel_id === "string" &&
      Number.isInteger((a as RecentApp).version) &&
      (a as RecentApp).version > 0,
  );
}

/** Runs until `signal` aborts. */
export async function prefetchRecentApps(userId: string, signal: AbortSignal): Promise<void> {
  if (savesData()) return;
  await sleep(PREFETCH_START_MS, signal);
  while (!signal.aborted) {
    let fetched = 0;
    try {
      const recent = readRecent(await communityRequest("/api/communities/apps/recent", { signal }));
      for (const app of recent) {
        if (signal.aborted) return;
        if (await keptCode(userId, app.channel_id, app.version)) continue;
        await quietMoment(signal);
        if (signal.aborted) return;
        const answer = await communityRequest<{ code?: unknown }>(
          apiPath`/api/communities/${app.community_id}/channels/${app.channel_id}/app/open`,
          { method: "POST", json: { version: app.version, reads: [] }, signal },
        );
        const code = readCode(answer?.code);
        if (code) await keepCode(userId, app.channel_id, code);
        fetched += 1;
        await sleep(PREFETCH_SPACING_MS, signal);
      }
    } catch {
      /* a failed read waits for the next round */
    }
    await sleep(fetched === 0 ? PREFETCH_PAUSE_MS : PREFETCH_SPACING_MS, signal);
  }
}
