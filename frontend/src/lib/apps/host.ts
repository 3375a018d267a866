/**
 * The host side of a group app's bridge: one per mounted app, listening to the page's messages
 * and answering the calls of the app's own frames as the signed-in member, through the service.
 * A message counts only when its sender window is one of this app's frames and its origin is the
 * frame's opaque one; a frame that loads a second document (it navigated itself) is reported so
 * the room can rebuild it, and nothing it sent after that is answered.
 */
import { apiPath } from "../core/api";
import {
  appChannel,
  appName,
  AppCallError,
  focusGate,
  openTarget,
  OPEN_NEEDS_CLICK,
  PICK_NEEDS_CLICK,
  recordId,
  roomRead,
  savableFile,
  type OpenTarget,
} from "./rules";

export interface AppMember {
  id: string;
  name: string;
  avatar_url: string | null;
  role: string;
}

/** A request the room asks the member to confirm before it goes out in their name. */
export type RoomConfirmRequest =
  { kind: "post"; text: string; channel: string | null } | { kind: "notify"; text: string; members: string[] };

export interface AppHostOptions {
  communityId: string;
  channelId: string;
  pageOrigin: string;
  /** A service request; a failure carries the answer's `status` when the service answered. */
  request: (path: string, init?: { method?: string; json?: unknown }) => Promise<unknown>;
  viewer: () => Promise<AppMember>;
  members: () => Promise<AppMember[]>;
  /** Whether keyboard focus is in this frame now. */
  focused: (frame: HTMLIFrameElement) => boolean;
  confirm: (request: RoomConfirmRequest) => Promise<boolean>;
  open: (target: OpenTarget) => void;
  route: { get(): string; set(path: string, replace: boolean): void };
  /** A frame that navigated itself: the room removes it and builds it again. */
  navigated: (frame: HTMLIFrameElement) => void;
  /** The configured database and public media origins, the only places `room.save` reads from. */
  storageOrigins: readonly string[];
  /** Hands a file to the member as a download. */
  download: (blob: Blob, name: string) => void;
  /** The file chooser with `accept`; null when the member chose nothing. */
  pickFile: (accept: string | undefined) => Promise<File | null>;
  /** Uploads a picked file to the group; the service's answer. */
  upload: (file: File) => Promise<unknown>;
  /** How long to wait between job polls, and for a job at most (tests shorten them). */
  jobPollMs?: number;
  jobLimitMs?: number;
  size?: (frame: HTMLIFrameElement, height: number) => void;
  /** A connection call needs the member: to connect the service (412) or to allow changes (428). */
  connectionNeeded?: (name: string, need: "connect" | "consent") => void;
  problem?: (message: string) => void;
  now?: () => number;
}

interface FrameState {
  frame: HTMLIFrameElement;
  loads: number;
  /** When the frame last loaded or sent a message, and its calls not answered yet. */
  lastHeard: number;
  pending: number;
  gone: boolean;
  /** The version of each record of the viewer's that this frame saw, by collection and id. */
  versions: Map<string, number>;
  onLoad: () => void;
  onFocus: () => void;
}

const CODES: Record<number, string> = {
  400: "invalid",
  422: "invalid",
  403: "denied",
  404: "not_found",
  409: "conflict",
  412: "needs_connection",
  428: "needs_approval",
  429: "limited",
};
export const CALL_FAILED = "That didn't go through. Try again.";
const BROADCAST_LIMIT = 4096;
export const SAVE_UNREADABLE = "That file could not be read.";
export const ROUTE_TOO_LONG = "A route is a short path, like /issue/42.";
const MEMBER_WAIT_MS = 5000;
export const UPLOAD_FAILED = "Couldn't upload that file.";
export const JOB_TOO_LONG = "That job ran too long, so the room stopped waiting for it.";
const JOB_POLL_MS = 2000;
const JOB_LIMIT_MS = 660_000;
const CONFLICT_NOTICE_MS = 10_000;

/** The code and text an app sees for a failed call. */
export function failureOf(error: unknown): { code: string; error: string } {
  if (error instanceof AppCallError) return { code: error.code, error: error.message };
  const status = (error as { status?: unknown } | null)?.status;
  const code = typeof status === "number" ? (CODES[status] ?? "failed") : "failed";
  const text = error instanceof Error && error.message.trim() ? error.message : CALL_FAILED;
  return { code, error: text };
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const objectOr = <T>(v: unknown, fallback: T) => (isObject(v) ? v : fallback);
function required(params: Record<string, unknown>, name: string): string {
  const v = params[name];
  if (typeof v !== "string" || v === "") throw new AppCallError("invalid", `${name} is required`);
  return v;
}
const optionalText = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

/** A read's cache key: its kind, collection and spec with keys sorted at every depth. */
export function readKey(channelId: string, kind: string, collection: string, spec: unknown): string {
  const sorted = (v: unknown): unknown =>
    Array.isArray(v)
      ? v.map(sorted)
      : isObject(v)
        ? Object.fromEntries(
            Object.keys(v)
              .sort()
              .map((k) => [k, sorted(v[k])]),
          )
        : v;
  return JSON.stringify([channelId, kind, collection, sorted(spec ?? {})]);
}

/** A read the app made: what goes with the next open so the service answers it at once. */
export interface AppRead {
  kind: "list" | "query" | "totals";
  collection: string;
  spec: Record<string, unknown>;
}
export const RECENT_READS = 16;
const READ_KEY_LIMIT = 2000;

export class AppHost {
  private readonly frames = new Set<FrameState>();
  private readonly reads = new Map<string, AppRead>();
  /** Answers by read key; `fresh` while an answer from the open request has not been used yet. */
  private readonly cache = new Map<string, { revision: unknown; value: unknown; fresh?: boolean }>();
  private readonly inFlight = new Map<string, Promise<unknown>>();
  private readonly saves = new Map<string, Promise<unknown>>();
  private readonly gate;
  private confirmations: Promise<unknown> = Promise.resolve();
  private lastConflictNotice = -Infinity;
  private readonly listener = (event: MessageEvent) => this.handle(event);
  private readonly base: string;

  constructor(private readonly o: AppHostOptions) {
    this.gate = focusGate({ now: o.now });
    this.base = `/api/communities/${apiPath`${o.communityId}`}/channels/${apiPath`${o.channelId}`}`;
    window.addEventListener("message", this.listener);
  }

  dispose() {
    window.removeEventListener("message", this.listener);
    for (const state of [...this.frames]) this.drop(state);
  }

  /** Takes a frame of this app into the host; its first load is its own document. */
  attach(frame: HTMLIFrameElement): () => void {
    const known = [...this.frames].find((s) => s.frame === frame);
    if (known) return () => this.drop(known);
    const state: FrameState = {
      frame,
      loads: 0,
      lastHeard: this.now(),
      pending: 0,
      gone: false,
      versions: new Map(),
      onLoad: () => {
        state.loads += 1;
        state.lastHeard = this.now();
        if (state.loads > 1) this.navigatedAway(state);
      },
      onFocus: () => this.gate.entered(),
    };
    frame.addEventListener("load", state.onLoad);
    frame.addEventListener("focus", state.onFocus);
    this.frames.add(state);
    return () => this.drop(state);
  }

  private now() {
    return (this.o.now ?? Date.now)();
  }

  /**
   * How long the frames of one version (their `data-version`) have been quiet: loaded, no call
   * waiting and no message since; 0 while any is busy or none loaded yet.
   */
  quietSince(version: number): number {
    const states = [...this.frames].filter((s) => Number(s.frame.dataset.version) === version);
    if (states.length === 0 || states.some((s) => s.loads === 0 || s.pending > 0)) return 0;
    return this.now() - Math.max(...states.map((s) => s.lastHeard));
  }

  /** The most recent distinct reads, oldest first, at most 16. */
  recentReads(): AppRead[] {
    return [...this.reads.values()];
  }

  /**
   * Answers the service gave with the open request: each stands in the read cache with its
   * revision, so the app's first reads are served from it (and asked again with `since_revision`).
   */
  seed(answers: readonly unknown[]) {
    for (const a of answers) {
      if (!isObject(a) || typeof a.collection !== "string" || a.revision === undefined) continue;
      if (a.kind !== "list" && a.kind !== "query" && a.kind !== "totals") continue;
      const value = a.kind === "totals" ? a.totals : a.records;
      if (!Array.isArray(value)) continue;
      this.cache.set(readKey(this.o.channelId, a.kind, a.collection, a.kind === "list" ? {} : objectOr(a.spec, {})), {
        revision: a.revision,
        value,
        fresh: true,
      });
    }
  }

  /** Sends an event to every frame of this app. */
  broadcast(message: Record<string, unknown>) {
    for (const state of this.frames) this.post(state, message);
  }

  /** The service says these collections changed (all of them when null): reads start afresh. */
  recordsChanged(collections: string[] | null) {
    for (const key of [...this.cache.keys()]) {
      const collection = (JSON.parse(key) as unknown[])[2] as string;
      if (!collections || collections.includes(collection)) this.cache.delete(key);
    }
    this.broadcast({
      event: "records",
      changes: collections ? collections.map((c) => ({ collection: c, id: "*" })) : null,
    });
  }

  private drop(state: FrameState) {
    state.gone = true;
    state.frame.removeEventListener("load", state.onLoad);
    state.frame.removeEventListener("focus", state.onFocus);
    this.frames.delete(state);
  }

  private navigatedAway(state: FrameState) {
    if (state.gone) return;
    this.drop(state);
    this.o.navigated(state.frame);
  }

  private post(state: FrameState, message: Record<string, unknown>) {
    if (state.gone) return;
    state.frame.contentWindow?.postMessage({ ...message, source: "orrivale-host" }, "*");
  }

  handle(event: MessageEvent) {
    const state = [...this.frames].find(
      (s) => s.frame.contentWindow !== null && s.frame.contentWindow === event.source,
    );
    if (!state) return;
    // The app's own document has an opaque origin; anything else is a page the frame went to.
    if (event.origin !== "null") return this.navigatedAway(state);
    const data: unknown = event.data;
    if (!isObject(data) || data.source !== "orrivale-app") return;
    state.lastHeard = this.now();
    if (data.event === "size") {
      const h = data.height;
      if (typeof h === "number" && Number.isFinite(h) && h >= 0) this.o.size?.(state.frame, h);
      return;
    }
    if (data.event === "error") {
      if (data.kind === "error")
        this.o.problem?.(typeof data.message === "string" && data.message ? data.message : "Something went wrong");
      return;
    }
    if (typeof data.id !== "number" || typeof data.method !== "string") return;
    const id = data.id;
    const params = objectOr(data.params, {} as Record<string, unknown>);
    state.pending += 1;
    this.call(state, data.method, params)
      .then(
        (result) => this.post(state, { id, result: result ?? null }),
        (error: unknown) => this.post(state, { id, ...failureOf(error) }),
      )
      .finally(() => {
        state.pending -= 1;
      });
  }

  private async call(state: FrameState, method: string, p: Record<string, unknown>): Promise<unknown> {
    switch (method) {
      case "viewer":
      case "members": {
        const [viewer, members] = await this.people();
        return method === "viewer" ? viewer : members;
      }
      case "collection.list":
      case "records.list":
        return this.read(state, "list", appName(p.collection, "collection"), {});
      case "collection.query":
        return this.read(state, "query", appName(p.collection, "collection"), objectOr(p.spec, {}));
      case "collection.totals": {
        if (p.where !== undefined && p.where !== null && !Array.isArray(p.where))
          throw new AppCallError("invalid", "where must be a list");
        const spec: Record<string, unknown> = { op: p.op === "sum" ? "sum" : "count" };
        if (optionalText(p.field)) spec.field = p.field;
        if (optionalText(p.group_by)) spec.group_by = p.group_by;
        if (Array.isArray(p.where)) spec.where = p.where;
        return this.read(state, "totals", appName(p.collection, "collection"), spec);
      }
      case "collection.add":
      case "records.add":
        return this.add(state, appName(p.collection, "collection"), p);
      case "collection.save":
        return this.save(state, appName(p.collection, "collection"), recordId(p.id), p, p.merge === true);
      case "records.set":
      case "records.update":
        return this.save(state, appName(p.collection, "collection"), recordId(p.id), p, method === "records.update");
      case "collection.remove":
      case "records.remove": {
        const collection = appName(p.collection, "collection");
        const result = await this.o.request(`${this.records(collection)}/${apiPath`${recordId(p.id)}`}`, {
          method: "DELETE",
        });
        this.forget(collection);
        return result;
      }
      case "collection.reveal": {
        const collection = appName(p.collection, "collection");
        return this.o.request(`${this.records(collection)}/reveal`, { method: "POST", json: { id: recordId(p.id) } });
      }
      case "route.get":
        return this.o.route.get();
      case "route.set": {
        const path = required(p, "path");
        if (path.length > 300) throw new AppCallError("invalid", ROUTE_TOO_LONG);
        this.o.route.set(path, p.replace === true);
        return null;
      }
      case "room.open": {
        const target = openTarget(p.target, this.o.pageOrigin);
        if (!this.gate.allow(this.o.focused(state.frame))) throw new AppCallError("denied", OPEN_NEEDS_CLICK);
        // The app hears its answer before the room moves on (opening a channel unmounts it).
        setTimeout(() => this.o.open(target), 0);
        return null;
      }
      case "room.post":
        return this.confirmed(
          { kind: "post", text: required(p, "text"), channel: optionalText(p.channel) ?? null },
          "post",
          {
            text: p.text,
            channel: optionalText(p.channel) ?? null,
          },
        );
      case "room.notify": {
        const members = (Array.isArray(p.members) ? p.members : []).map(String);
        const text = required(p, "text");
        return this.confirmed({ kind: "notify", text, members }, "notify", { members, text });
      }
      case "room.present":
        return this.o.request(`${this.base}/app/presence`, { method: "POST", json: { leaving: false } });
      case "connection.call":
      case "connection.propose": {
        const name = appName(p.name, "name");
        const tail = method === "connection.call" ? "call" : "propose";
        try {
          return await this.o.request(`${this.base}/app/connections/${apiPath`${name}`}/${tail}`, {
            method: "POST",
            json: p,
          });
        } catch (error) {
          const { code, error: text } = failureOf(error);
          if (tail === "call" && code === "needs_connection") this.o.connectionNeeded?.(name, "connect");
          else if (tail === "call" && code === "needs_approval" && text.includes("make changes"))
            this.o.connectionNeeded?.(name, "consent");
          throw error;
        }
      }
      case "call": {
        const answer = await this.o.request(`${this.base}/app/functions/${apiPath`${appName(p.name, "name")}`}`, {
          method: "POST",
          json: { input: p.input ?? null },
        });
        return isObject(answer) ? answer.result : answer;
      }
      case "ai":
        return this.o.request(`${this.base}/app/ai/${apiPath`${appName(p.task, "task")}`}`, {
          method: "POST",
          json: { input: p.input ?? null },
        });
      case "room.save": {
        const url = savableFile(p.url, this.o.storageOrigins);
        const name = optionalText(p.name) ?? "file";
        let blob: Blob;
        try {
          const response = await fetch(url, { credentials: "omit" });
          if (!response.ok) throw new Error(String(response.status));
          blob = await response.blob();
        } catch {
          throw new AppCallError("failed", SAVE_UNREADABLE);
        }
        this.o.download(blob, name);
        return null;
      }
      case "room.broadcast": {
        const event = p.event ?? null;
        if (new TextEncoder().encode(JSON.stringify(event)).length > BROADCAST_LIMIT)
          throw new AppCallError("invalid", "A broadcast is at most 4 KB.");
        return this.o.request(`${this.base}/app/broadcast`, { method: "POST", json: { event } });
      }
      case "room.pick": {
        if (!this.gate.allow(this.o.focused(state.frame))) throw new AppCallError("denied", PICK_NEEDS_CLICK);
        const file = await this.o.pickFile(optionalText(p.accept));
        if (!file) return null;
        let answer: unknown;
        try {
          answer = await this.o.upload(file);
        } catch (error) {
          const detail = (error as { detail?: unknown } | null)?.detail;
          throw new AppCallError("failed", typeof detail === "string" && detail ? detail : UPLOAD_FAILED);
        }
        const a = objectOr(answer, {} as Record<string, unknown>);
        if (typeof a.url !== "string") throw new AppCallError("failed", UPLOAD_FAILED);
        return {
          name: a.name ?? file.name,
          url: a.url,
          type: a.content_type ?? file.type,
          size: a.size_bytes ?? file.size,
        };
      }
      case "room.read":
        return this.o.request(`${this.base}/app/reads/${apiPath`${roomRead(p.kind)}`}`);
      case "room.read_app": {
        const app = appChannel(p.app);
        const collection = appName(p.collection, "collection");
        return this.o.request(`${this.base}/app/reads/apps/${apiPath`${app}`}/${apiPath`${collection}`}`, {
          method: "POST",
          json: objectOr(p.spec, {}),
        });
      }
      case "job":
        return this.job(state, appName(p.name, "name"), p.input ?? null);
      case "data":
        throw new AppCallError("failed", `orrivale.${method} is not in this version of Pelloch yet`);
      default:
        throw new AppCallError("invalid", `orrivale.${method} is not something an app can do`);
    }
  }

  /** Starts a job and asks after it every 2 s while it runs, for 11 minutes at most. */
  private async job(state: FrameState, name: string, input: unknown): Promise<unknown> {
    const every = this.o.jobPollMs ?? JOB_POLL_MS;
    const limit = this.o.jobLimitMs ?? JOB_LIMIT_MS;
    const started = this.now();
    let job = await this.o.request(`${this.base}/app/jobs/${apiPath`${name}`}`, { method: "POST", json: { input } });
    while (isObject(job) && job.status === "running") {
      if (state.gone) throw new AppCallError("failed", CALL_FAILED);
      if (this.now() - started + every > limit) throw new AppCallError("failed", JOB_TOO_LONG);
      const id = recordId(job.id, "job id");
      await new Promise((resolve) => setTimeout(resolve, every));
      if (state.gone) throw new AppCallError("failed", CALL_FAILED);
      job = await this.o.request(`${this.base}/app/jobs/${apiPath`${id}`}`);
    }
    return job;
  }

  private records(collection: string) {
    return `${this.base}/records/${apiPath`${collection}`}`;
  }

  private async people(): Promise<[AppMember, AppMember[]]> {
    const both = Promise.all([this.o.viewer(), this.o.members()]);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<[AppMember, AppMember[]]>((resolve) => {
      timer = setTimeout(
        () => resolve([{ id: "", name: "You", avatar_url: null, role: "member" }, []]),
        MEMBER_WAIT_MS,
      );
    });
    try {
      return await Promise.race([both, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** A read through the cache: one request per key at a time, `since_revision` once answered. */
  private read(
    state: FrameState,
    kind: "list" | "query" | "totals",
    collection: string,
    spec: Record<string, unknown>,
  ) {
    const key = readKey(this.o.channelId, kind, collection, spec);
    if (key.length <= READ_KEY_LIMIT) {
      this.reads.delete(key);
      this.reads.set(key, { kind, collection, spec });
      if (this.reads.size > RECENT_READS) this.reads.delete(this.reads.keys().next().value!);
    }
    const running = this.inFlight.get(key);
    if (running) return running.then((rows) => this.remember(state, collection, rows));
    const cached = this.cache.get(key);
    // An answer that came with the open request serves the app's first read of it as it stands.
    if (cached?.fresh) {
      cached.fresh = false;
      return this.remember(state, collection, cached.value);
    }
    const since = cached ? { since_revision: cached.revision } : {};
    const path = this.records(collection);
    const request =
      kind === "list"
        ? this.o.request(cached ? `${path}?${new URLSearchParams({ since_revision: String(cached.revision) })}` : path)
        : this.o.request(`${path}/${kind}`, {
            method: "POST",
            json: kind === "query" ? { spec, ...since } : { ...spec, ...since },
          });
    const answer = request
      .then((reply) => {
        if (isObject(reply) && reply.unchanged === true && cached) return cached.value;
        const value = Array.isArray(reply) ? reply : isObject(reply) ? (reply.records ?? reply.totals ?? []) : [];
        if (isObject(reply) && reply.revision !== undefined) this.cache.set(key, { revision: reply.revision, value });
        return value;
      })
      .finally(() => this.inFlight.delete(key));
    this.inFlight.set(key, answer);
    return answer.then((rows) => this.remember(state, collection, rows));
  }

  private async remember(state: FrameState, collection: string, rows: unknown): Promise<unknown> {
    const viewer = await this.o.viewer().catch(() => null);
    if (viewer) for (const row of Array.isArray(rows) ? rows : [rows]) this.note(state, viewer.id, collection, row);
    return rows;
  }

  private note(state: FrameState, viewerId: string, collection: string, row: unknown) {
    if (!isObject(row) || row.author_id !== viewerId || typeof row.version !== "number") return;
    state.versions.set(`${collection}\u0000${String(row.id)}`, row.version);
  }

  private forget(collection: string) {
    for (const key of [...this.cache.keys()])
      if ((JSON.parse(key) as unknown[])[2] === collection) this.cache.delete(key);
  }

  private async add(state: FrameState, collection: string, p: Record<string, unknown>) {
    const body: Record<string, unknown> = { value: objectOr(p.value, null) };
    if (optionalText(p.unique)) body.unique = p.unique;
    const record = await this.o.request(this.records(collection), { method: "POST", json: body });
    this.forget(collection);
    await this.remember(state, collection, record);
    return record;
  }

  /** One save after another for each record; a replace carries the version this frame saw. */
  private save(state: FrameState, collection: string, id: string, p: Record<string, unknown>, merge: boolean) {
    const key = `${collection}\u0000${id}`;
    const previous = this.saves.get(key) ?? Promise.resolve();
    const run = previous
      .catch(() => {})
      .then(async () => {
        const body: Record<string, unknown> = { value: objectOr(p.value, null) };
        if (Number.isInteger(p.if_version)) body.if_version = p.if_version;
        else if (!merge && state.versions.has(key)) body.if_version = state.versions.get(key);
        if (optionalText(p.unique)) body.unique = p.unique;
        try {
          const record = await this.o.request(`${this.records(collection)}/${apiPath`${id}`}`, {
            method: merge ? "PATCH" : "PUT",
            json: body,
          });
          this.forget(collection);
          await this.remember(state, collection, record);
          return record;
        } catch (error) {
          if (failureOf(error).code === "conflict") this.conflict(collection);
          throw error;
        }
      });
    this.saves.set(key, run);
    void run
      .finally(() => {
        if (this.saves.get(key) === run) this.saves.delete(key);
      })
      .catch(() => {});
    return run;
  }

  private conflict(collection: string) {
    this.forget(collection);
    const now = (this.o.now ?? Date.now)();
    if (now - this.lastConflictNotice < CONFLICT_NOTICE_MS) return;
    this.lastConflictNotice = now;
    this.broadcast({ event: "records", changes: [{ collection, id: "*" }] });
  }

  /** room.post and room.notify: one confirmation at a time; a refusal answers false. */
  private confirmed(request: RoomConfirmRequest, tail: "post" | "notify", body: unknown): Promise<boolean> {
    const run = this.confirmations
      .catch(() => {})
      .then(async () => {
        if (!(await this.o.confirm(request))) return false;
        await this.o.request(`${this.base}/app/room/${tail}`, { method: "POST", json: body });
        return true;
      });
    this.confirmations = run;
    return run;
  }
}
