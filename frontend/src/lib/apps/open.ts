/**
 * Opening app versions: a version kept in the apps database is used without asking; the rest are
 * asked for through one batch per group (requests made within 150 ms go together, at once when
 * 24 wait). The database keeps at most 60 apps per user, the least recently used leaving first,
 * and only apps whose files total at most 1,000,000 characters.
 */
import { inAppsStore } from "../shared/apps-db";
import type { AppCode } from "./frame-document";

export const BATCH_WINDOW_MS = 150;
export const BATCH_MAX = 24;
export const KEPT_APPS = 60;
export const KEPT_APP_CHARS = 1_000_000;
export const NOT_OPENED = "App not opened";

export interface OpenRequest {
  channelId: string;
  version: number;
  reads: unknown[];
}
export interface Opened {
  code: AppCode;
  answers: unknown[];
}
export type OpenBatch = (
  communityId: string,
  apps: Array<{ channel_id: string; version: number; reads: unknown[] }>,
) => Promise<unknown>;

interface Waiting extends OpenRequest {
  resolve: (opened: Opened) => void;
  reject: (error: Error) => void;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** The app source in an answer, or null when it is not one. */
export function readCode(value: unknown): AppCode | null {
  if (!isObject(value) || typeof value.version !== "number" || !isObject(value.files)) return null;
  const texts = (v: unknown) =>
    Object.fromEntries(
      Object.entries(isObject(v) ? v : {}).filter((e): e is [string, string] => typeof e[1] === "string"),
    );
  return { version: value.version, files: texts(value.files), assets: texts(value.assets) };
}

let opening = 0;
/** How many app openings wait for the service now. */
export const openingNow = () => opening;

/** A batcher of open requests over `send` (POST /api/communities/apps/open). */
export function openBatcher(send: OpenBatch, { windowMs = BATCH_WINDOW_MS, max = BATCH_MAX } = {}) {
  const queues = new Map<string, { waiting: Waiting[]; timer: ReturnType<typeof setTimeout> | null }>();
  function flush(communityId: string) {
    const queue = queues.get(communityId);
    if (!queue) return;
    queues.delete(communityId);
    if (queue.timer) clearTimeout(queue.timer);
    const { waiting } = queue;
    opening += 1;
    send(
      communityId,
      waiting.map((w) => ({ channel_id: w.channelId, version: w.version, reads: w.reads })),
    )
      .then(
        (reply) => {
          const entries = Array.isArray(reply) ? reply : [];
          waiting.forEach((w, i) => {
            const entry: unknown = entries[i];
            const code =
              isObject(entry) && entry.channel_id === w.channelId && !entry.missing ? readCode(entry.code) : null;
            if (!code || !isObject(entry)) return w.reject(new Error(NOT_OPENED));
            w.resolve({ code, answers: Array.isArray(entry.answers) ? entry.answers : [] });
          });
        },
        (error: unknown) => waiting.forEach((w) => w.reject(error instanceof Error ? error : new Error(NOT_OPENED))),
      )
      .finally(() => {
        opening -= 1;
      });
  }
  return (communityId: string, request: OpenRequest): Promise<Opened> =>
    new Promise<Opened>((resolve, reject) => {
      let queue = queues.get(communityId);
      if (!queue) queues.set(communityId, (queue = { waiting: [], timer: null }));
      queue.waiting.push({ ...request, resolve, reject });
      if (queue.waiting.length >= max) return flush(communityId);
      queue.timer ??= setTimeout(() => flush(communityId), windowMs);
    });
}

const codeKey = (userId: string, channelId: string) => `${userId}:${channelId}`;
const sizeOf = (code: AppCode) => Object.values(code.files).reduce((n, text) => n + text.length, 0);

/** The kept source of a channel's app at `version`, or null (the database is only a cache). */
export async function keptCode(userId: string, channelId: string, version: number): Promise<AppCode | null> {
  try {
    const code = readCode(await inAppsStore("code", "readonly", (s) => s.get(codeKey(userId, channelId))));
    if (!code || code.version !== version) return null;
    void inAppsStore("meta", "readwrite", (s) =>
      s.put({ user: userId, channelId, version, usedAt: Date.now() }, codeKey(userId, channelId)),
    ).catch(() => {});
    return code;
  } catch {
    return null;
  }
}

/** Keeps an opened source, then lets the least recently used go past the limit. */
export async function keepCode(userId: string, channelId: string, code: AppCode): Promise<void> {
  if (sizeOf(code) > KEPT_APP_CHARS) return;
  const key = codeKey(userId, channelId);
  try {
    await inAppsStore("code", "readwrite", (s) => s.put(code, key));
    await inAppsStore("meta", "readwrite", (s) =>
      s.put({ user: userId, channelId, version: code.version, usedAt: Date.now() }, key),
    );
    const metas = (await inAppsStore("meta", "readonly", (s) => s.index("user").getAll(userId))) as Array<{
      channelId: string;
      usedAt: number;
    }>;
    const old = metas.sort((a, b) => b.usedAt - a.usedAt).slice(KEPT_APPS);
    for (const m of old) {
      const oldKey = codeKey(userId, m.channelId);
      await inAppsStore("code", "readwrite", (s) => s.delete(oldKey));
      await inAppsStore("meta", "readwrite", (s) => s.delete(oldKey));
    }
  } catch {
    /* a cache that cannot be written is no cache */
  }
}
