/**
 * The signed-in user's event stream: one long GET of server-sent events, read block by block,
 * with capped exponential reconnects, a stop after ten failures until the network comes back or
 * the page is shown again, and the hidden-page rules (an https backend keeps a hidden page's
 * stream for five minutes, an http one drops it at once). Framework-free: the React hook in
 * `useUserEvents` owns one instance per user id.
 *
 * Only the current attempt may change the state: every attempt holds its own abort handle, and an
 * attempt whose handle was replaced ends without a word.
 */

export type StreamState = "disconnected" | "connecting" | "connected" | "error";

/** An event of the stream: a JSON object with a `type` and fields of its own. */
export interface UserEvent {
  type: string;
  [field: string]: unknown;
}

export interface StreamOptions {
  reconnectDelay: number;
  maxReconnectDelay: number;
  maxReconnectAttempts: number;
  /** How long a hidden page keeps its stream; 0 closes it at once. */
  hiddenGraceMs: number;
  /** Data older than this counts as a dead stream when the page is shown again. */
  heartbeatTimeoutMs: number;
}

export const HEARTBEAT_TIMEOUT_MS = 90_000;

export function defaultStreamOptions(backend: string): StreamOptions {
  return {
    reconnectDelay: 1_000,
    maxReconnectDelay: 30_000,
    maxReconnectAttempts: 10,
    hiddenGraceMs: backend.startsWith("https:") ? 300_000 : 0,
    heartbeatTimeoutMs: HEARTBEAT_TIMEOUT_MS,
  };
}

export interface StreamDeps {
  /** Opens the stream's request (GET /api/events with the event-stream Accept header). */
  open(signal: AbortSignal): Promise<Response>;
  onEvent(event: UserEvent): void;
  onStateChange?(state: StreamState): void;
  now?(): number;
  /** The page whose visibility and network events steer the stream; absent in a worker. */
  page?: { window: Window; document: Document };
}

export class UserEventStream {
  private stateNow: StreamState = "disconnected";
  private wanted = false;
  private attempts = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private hiddenTimer: ReturnType<typeof setTimeout> | null = null;
  private current: AbortController | null = null;
  private lastData = 0;
  private readonly options: StreamOptions;
  private readonly deps: StreamDeps;
  private readonly now: () => number;

  constructor(deps: StreamDeps, options: StreamOptions) {
    this.deps = deps;
    this.options = options;
    this.now = deps.now ?? Date.now;
    const page = deps.page;
    if (page) {
      page.window.addEventListener("online", this.onOnline);
      page.document.addEventListener("visibilitychange", this.onVisibility);
    }
  }

  get state(): StreamState {
    return this.stateNow;
  }

  get wantConnection(): boolean {
    return this.wanted;
  }

  get reconnectAttempts(): number {
    return this.attempts;
  }

  /** Time of the last data received, in milliseconds. */
  get lastEventAt(): number {
    return this.lastData;
  }

  connect(): void {
    this.wanted = true;
    if (this.stateNow === "connected" || this.stateNow === "connecting") return;
    this.setState("connecting");
    const attempt = new AbortController();
    this.current = attempt;
    void this.run(attempt);
  }

  /** Closes the stream for good (until the next `connect`). */
  disconnect(): void {
    this.wanted = false;
    this.clearReconnect();
    this.clearHidden();
    this.abortCurrent();
    this.setState("disconnected");
  }

  /** Disconnects and drops the page listeners. */
  destroy(): void {
    this.disconnect();
    const page = this.deps.page;
    if (page) {
      page.window.removeEventListener("online", this.onOnline);
      page.document.removeEventListener("visibilitychange", this.onVisibility);
    }
  }

  /** Closes now and opens again with the attempts counted from zero. */
  reconnect(): void {
    this.resume();
  }

  private async run(attempt: AbortController): Promise<void> {
    const isCurrent = () => this.current === attempt;
    try {
      const response = await this.deps.open(attempt.signal);
      if (!response.ok) throw new Error(`SSE connection failed: ${response.status}`);
      if (!response.body) throw new Error("No response body");
      if (!isCurrent()) {
        void response.body.cancel().catch(() => {});
        return;
      }
      this.setState("connected");
      this.attempts = 0;
      this.lastData = this.now();
      await this.read(response.body, isCurrent);
      if (isCurrent()) this.handleDisconnect();
    } catch (error) {
      if (!isCurrent()) return;
      if (attempt.signal.aborted) {
        this.setState("disconnected");
        return;
      }
      console.error("[SSE] Connection error:", error);
      this.handleDisconnect();
    }
  }

  private async read(body: ReadableStream<Uint8Array>, isCurrent: () => boolean): Promise<void> {
    const reader = body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    for (;;) {
      const { done, value } = await reader.read();
      if (!isCurrent()) {
        void reader.cancel().catch(() => {});
        return;
      }
      if (done) return;
      buffer += decoder.decode(value, { stream: true }).replace(/\r\n?/g, "\n");
      const blocks = buffer.split("\n\n");
      buffer = blocks.pop() ?? "";
      for (const block of blocks) {
        this.handleBlock(block);
        if (!isCurrent()) return;
      }
    }
  }

  private handleBlock(block: string): void {
    this.lastData = this.now();
    if (block.trim().startsWith(":")) return;
    let payload: string | undefined;
    for (const line of block.split("\n")) {
      if (line.startsWith("data: ")) payload = line.slice("data: ".length);
    }
    if (payload === undefined) return;
    let event: unknown;
    try {
      event = JSON.parse(payload);
    } catch (error) {
      console.error("[SSE] Failed to parse event:", error, payload);
      return;
    }
    if (event && typeof event === "object" && typeof (event as UserEvent).type === "string") {
      this.deps.onEvent(event as UserEvent);
    }
  }

  private handleDisconnect(): void {
    this.current = null;
    this.setState("error");
    if (this.attempts >= this.options.maxReconnectAttempts) {
      console.warn("[SSE] Max reconnect attempts reached");
      this.setState("disconnected");
      return;
    }
    const delay = Math.min(this.options.reconnectDelay * 2 ** this.attempts, this.options.maxReconnectDelay);
    this.attempts += 1;
    console.info(`[SSE] Reconnecting in ${delay}ms (attempt ${this.attempts})`);
    this.clearReconnect();
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.connect();
    }, delay);
  }

  private readonly onOnline = (): void => {
    if (!this.wanted || this.stateNow === "connected" || this.stateNow === "connecting") return;
    this.attempts = 0;
    this.clearReconnect();
    this.connect();
  };

  private readonly onVisibility = (): void => {
    this.clearHidden();
    if (!this.wanted) return;
    const document = this.deps.page?.document;
    if (!document) return;
    if (document.visibilityState === "hidden") {
      if (this.stateNow === "disconnected") return;
      if (this.options.hiddenGraceMs === 0) {
        this.suspend();
        return;
      }
      this.hiddenTimer = setTimeout(() => {
        this.hiddenTimer = null;
        if (document.visibilityState === "hidden") this.suspend();
      }, this.options.hiddenGraceMs);
      return;
    }
    if (this.stateNow === "connecting") return;
    if (this.stateNow === "connected") {
      if (this.now() - this.lastData <= this.options.heartbeatTimeoutMs) return;
      console.warn("[SSE] Heartbeat stale after tab resume, forcing reconnect");
    }
    this.resume();
  };

  /** Closes the request but keeps the stream wanted, for a hidden page. */
  private suspend(): void {
    this.clearReconnect();
    this.abortCurrent();
    this.setState("disconnected");
  }

  private resume(): void {
    this.suspend();
    this.attempts = 0;
    this.connect();
  }

  private abortCurrent(): void {
    const attempt = this.current;
    this.current = null;
    attempt?.abort();
  }

  private clearReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private clearHidden(): void {
    if (this.hiddenTimer !== null) clearTimeout(this.hiddenTimer);
    this.hiddenTimer = null;
  }

  private setState(state: StreamState): void {
    if (this.stateNow === state) return;
    this.stateNow = state;
    this.deps.onStateChange?.(state);
  }
}
