/**
 * An in-memory stand-in for the service's conversation endpoints, installed as `fetch` for unit
 * tests. It keeps conversations and messages like the service does (the default message page is
 * the newest ones, oldest first), records every request, hands each turn request a stream the
 * test writes to, and lets a test answer any route its own way.
 */
import { vi } from "vitest";
import type { Conversation, StoredMessage, TurnState } from "./types";

export interface Sent {
  method: string;
  path: string;
  query: Record<string, string>;
  body: unknown;
  headers: Headers;
  signal?: AbortSignal;
}

export type Reply = { status?: number; json?: unknown; text?: string } | Response;
type Handler = (request: Sent) => Reply | Promise<Reply> | undefined;

/** One turn's answer body, written by the test. */
export class TurnStream {
  private controller!: ReadableStreamDefaultController<Uint8Array>;
  readonly body: ReadableStream<Uint8Array>;
  private readonly encoder = new TextEncoder();
  ended = false;

  constructor(readonly request: Sent) {
    this.body = new ReadableStream({ start: (c) => void (this.controller = c) });
  }
  raw(text: string): void {
    if (!this.ended) this.controller.enqueue(this.encoder.encode(text));
  }
  send(event: unknown): void {
    this.raw(`data: ${JSON.stringify(event)}\n\n`);
  }
  close(): void {
    if (this.ended) return;
    this.ended = true;
    this.controller.close();
  }
  /** The connection breaks: the reader fails as a dropped socket makes it fail. */
  drop(error: unknown = new TypeError("network error")): void {
    if (this.ended) return;
    this.ended = true;
    this.controller.error(error);
  }
}

const isoAt = (n: number) => new Date(Date.UTC(2025, 0, 1, 0, 0, n)).toISOString();

export class FakeService {
  readonly sent: Sent[] = [];
  readonly conversations = new Map<string, Conversation>();
  readonly messages = new Map<string, StoredMessage[]>();
  readonly turns: TurnStream[] = [];
  private readonly overrides: Array<{ method: string; path: string | RegExp; handler: Handler; times?: number }> = [];
  private readonly turnWaiters: Array<(turn: TurnStream) => void> = [];
  private clock = 0;
  private ids = 0;

  /** The turn state the service reports; by default nothing runs and no reply exists. */
  turnState: (conversationId: string, sourceUserMessageId: string | undefined) => TurnState | Reply = (_, source) =>
    source ? { active: false, message_id: null } : { active: false, unanswered: false };

  on(method: string, path: string | RegExp, handler: Handler, times?: number): this {
    this.overrides.unshift({ method, path, handler, times });
    return this;
  }

  requests(method?: string, path?: string | RegExp): Sent[] {
    return this.sent.filter(
      (r) =>
        (!method || r.method === method) && (!path || (typeof path === "string" ? r.path === path : path.test(r.path))),
    );
  }

  /** The next turn request's stream, once it was asked for. */
  nextTurn(): Promise<TurnStream> {
    const waiting = this.turns.find((t) => !this.handedOut.has(t));
    if (waiting) {
      this.handedOut.add(waiting);
      return Promise.resolve(waiting);
    }
    return new Promise((resolve) =>
      this.turnWaiters.push((turn) => {
        this.handedOut.add(turn);
        resolve(turn);
      }),
    );
  }
  private readonly handedOut = new Set<TurnStream>();

  addConversation(fields: Partial<Conversation> & { id: string }): Conversation {
    const at = isoAt(++this.clock);
    const conversation: Conversation = { title: fields.id, created_at: at, updated_at: at, ...fields };
    this.conversations.set(conversation.id, conversation);
    if (!this.messages.has(conversation.id)) this.messages.set(conversation.id, []);
    return conversation;
  }

  addMessage(
    conversationId: string,
    role: "user" | "assistant",
    content: string,
    fields: Partial<StoredMessage> = {},
  ): StoredMessage {
    const message: StoredMessage = {
      id: `m${++this.ids}`,
      conversation_id: conversationId,
      role,
      content,
      created_at: isoAt(++this.clock),
      tool_calls: null,
      attachments: null,
      ...fields,
    };
    const list = this.messages.get(conversationId) ?? [];
    list.push(message);
    this.messages.set(conversationId, list);
    return message;
  }

  private route(request: Sent): Reply | Promise<Reply> {
    const { method, path, query, body } = request;
    let m: RegExpMatchArray | null;
    if (method === "POST" && path === "/api/conversations/") {
      const b = body as { title: string; memory_private?: boolean };
      const id = `c${this.conversations.size + 1}`;
      return { json: this.addConversation({ id, title: b.title, memory_private: b.memory_private === true }) };
    }
    if (method === "GET" && path === "/api/conversations/") {
      const offset = Number(query.offset ?? 0);
      const limit = Number(query.limit ?? 50);
      const all = [...this.conversations.values()].reverse();
      return { json: all.slice(offset, offset + limit) };
    }
    if (method === "GET" && path === "/api/conversations/general") {
      const general =
        [...this.conversations.values()].find((c) => c.kind === "general") ??
        this.addConversation({ id: "general-1", kind: "general", title: "Pelloch" });
      return { json: general };
    }
    if ((m = path.match(/^\/api\/conversations\/([^/]+)\/messages$/))) {
      const id = decodeURIComponent(m[1]!);
      if (!this.conversations.has(id)) return { status: 404, json: { detail: "Not Found" } };
      if (method === "POST") {
        const b = body as { role: "user" | "assistant"; content: string; attachments?: StoredMessage["attachments"] };
        return { json: this.addMessage(id, b.role, b.content, { attachments: b.attachments ?? null }) };
      }
      let list = this.messages.get(id) ?? [];
      if (query.before) {
        const at = list.findIndex((x) => x.id === query.before);
        list = at >= 0 ? list.slice(0, at) : [];
      }
      const limit = query.limit ? Number(query.limit) : list.length;
      return { json: list.slice(Math.max(0, list.length - limit)) };
    }
    if (/^\/api\/conversations\/[^/]+\/title\/generate$/.test(path)) return { json: { updated: false, retry: false } };
    if ((m = path.match(/^\/api\/conversations\/([^/]+)\/title$/)) && method === "PUT") {
      const c = this.conversations.get(decodeURIComponent(m[1]!));
      if (!c) return { status: 404, json: { detail: "Not Found" } };
      c.title = query.title ?? c.title;
      return { json: { ok: true } };
    }
    if ((m = path.match(/^\/api\/conversations\/([^/]+)$/))) {
      const id = decodeURIComponent(m[1]!);
      const c = this.conversations.get(id);
      if (!c) return { status: 404, json: { detail: "Not Found" } };
      if (method === "DELETE") {
        this.conversations.delete(id);
        this.messages.delete(id);
        return { status: 204 };
      }
      return { json: c };
    }
    if ((m = path.match(/^\/api\/pelloch\/conversations\/([^/]+)\/turn$/))) {
      const state = this.turnState(decodeURIComponent(m[1]!), query.source_user_message_id);
      return state instanceof Response || "status" in state || "json" in state || "text" in state
        ? (state as Reply)
        : { json: state };
    }
    if ((m = path.match(/^\/api\/pelloch\/conversations\/([^/]+)\/rewind$/))) {
      const id = decodeURIComponent(m[1]!);
      const list = this.messages.get(id) ?? [];
      const at = list.findIndex((x) => x.id === (body as { message_id: string }).message_id);
      if (at < 0) return { status: 404, json: { detail: "Message not found" } };
      this.messages.set(id, list.slice(0, at));
      return { status: 204 };
    }
    if (/^\/api\/pelloch\/conversations\/[^/]+\/stop$/.test(path)) return { status: 204 };
    if (/\/background$/.test(path)) return { json: { updates: [] } };
    if (/\/background\/seen$/.test(path)) return { status: 204 };
    if (method === "POST" && path === "/api/pelloch/chat") {
      const turn = new TurnStream(request);
      this.turns.push(turn);
      const waiter = this.turnWaiters.shift();
      if (waiter) waiter(turn);
      return new Response(turn.body, { status: 200, headers: { "Content-Type": "text/event-stream" } });
    }
    return { status: 404, json: { detail: "Not Found" } };
  }

  /** The `fetch` the API client sees. */
  readonly fetch = async (input: string | URL | Request, init: RequestInit = {}): Promise<Response> => {
    const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
    const text = typeof init.body === "string" ? init.body : "";
    const request: Sent = {
      method: (init.method ?? "GET").toUpperCase(),
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      body: text ? JSON.parse(text) : undefined,
      headers: new Headers(init.headers),
      signal: init.signal ?? undefined,
    };
    this.sent.push(request);
    const signal = init.signal;
    if (signal?.aborted) throw new DOMException("The operation was aborted.", "AbortError");
    const override = this.overrides.find(
      (o) =>
        (o.method === "*" || o.method === request.method) &&
        (typeof o.path === "string" ? o.path === request.path : o.path.test(request.path)),
    );
    if (override?.times !== undefined && --override.times <= 0)
      this.overrides.splice(this.overrides.indexOf(override), 1);
    const answering = (async () => (override && (await override.handler(request))) ?? (await this.route(request)))();
    // As with a real fetch, an abort ends the wait for an answer that never comes.
    const answer = signal
      ? await new Promise<Reply>((resolve, reject) => {
          const aborted = () => reject(new DOMException("The operation was aborted.", "AbortError"));
          signal.addEventListener("abort", aborted, { once: true });
          answering.then(resolve, reject).finally(() => signal.removeEventListener("abort", aborted));
        })
      : await answering;
    const response =
      answer instanceof Response
        ? answer
        : new Response(
            answer.status === 204
              ? null
              : (answer.text ?? (answer.json === undefined ? "" : JSON.stringify(answer.json))),
            {
              status: answer.status ?? 200,
            },
          );
    if (!signal) return response;
    return new Promise<Response>((resolve, reject) => {
      const aborted = () => {
        reject(new DOMException("The operation was aborted.", "AbortError"));
        const reason = new DOMException("The operation was aborted.", "AbortError");
        for (const turn of this.turns) if (turn.request === request) turn.drop(reason);
      };
      if (signal.aborted) return aborted();
      signal.addEventListener("abort", aborted, { once: true });
      resolve(response);
    });
  };
}

/** Installs a fresh fake service as `fetch`; `vi.unstubAllGlobals()` takes it away. */
export function installFakeService(): FakeService {
  const service = new FakeService();
  vi.stubGlobal("fetch", vi.fn(service.fetch));
  return service;
}

/** Lets every pending promise callback run (fetches and stream reads resolve in microtasks). */
export async function settle(rounds = 60): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
