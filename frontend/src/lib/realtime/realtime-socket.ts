/**
 * The page's one realtime socket (`/api/dms/ws`): direct messages, group chat, presence and group
 * apps all arrive on it. It connects with a single-use ticket, becomes ready on the first presence
 * snapshot, pings every 20 s with whether the user is looking, reconnects with a jittered backoff
 * of up to 45 s, stops on close code 1008 until the session token changes, answers quiet asks and
 * confirms socket sends of messages (or tells the caller to send them over HTTP).
 */
import type { RealtimeFrame, RealtimeSource } from "../core/realtime-source";

export type ConnectionState = "disconnected" | "connecting" | "connected" | "error" | "auth_required";

export interface RealtimeState {
  connectionState: ConnectionState;
  /** Grows by one each time the connection becomes ready with possible changes. */
  readyVersion: number;
  /** The scopes that changed while the page was not connected; null when not known. */
  changedScopes: string[] | null;
  onlineUserIds: ReadonlySet<string>;
  awayUserIds: ReadonlySet<string>;
}

/** The part of a WebSocket the layer uses, so tests can hand in their own. */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface RealtimeDeps {
  /** POST /api/dms/realtime-token; rejects with an auth error (see `isAuthError`) on a 401. */
  fetchTicket(): Promise<string>;
  isAuthError(error: unknown): boolean;
  /** The socket's URL for a ticket and lead time. */
  socketUrl(ticket: string, leadMs: number): string;
  openSocket(url: string): SocketLike;
  now(): number;
  random(): number;
  /** Whether the page is hidden now. */
  isHidden(): boolean;
  /** Whether the user is looking at the page now. */
  isLooking(): boolean;
  /** The time the page started, for the first connection's lead time. */
  pageStartedAt: number;
}

export const PING_INTERVAL_MS = 20_000;
export const CONFIRM_TIMEOUT_MS = 2_000;
export const MAX_RECONNECT_DELAY_MS = 45_000;
export const QUIET_ANSWER_TIMEOUT_MS = 1_500;
const OPEN = 1;
const CONNECTING = 0;
const POLICY_VIOLATION = 1008;

/** The base delay of reconnect attempt `n` (from 0 since the last success). */
export function reconnectBase(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, MAX_RECONNECT_DELAY_MS);
}

/** The wait before attempt `n`: half the base plus a random share of the other half. */
export function reconnectDelay(attempt: number, random: number): number {
  const d = reconnectBase(attempt);
  return d / 2 + random * (d / 2);
}

/** Frames that say a socket send failed and the message must go over HTTP. */
const SEND_FAILED = new Set([
  "dm.message.send.failed",
  "dm.thread.reply.send.failed",
  "community.chat.message.send.failed",
  "community.chat.thread.reply.send.failed",
  "community.channel.message.send.failed",
  "community.channel.thread.reply.send.failed",
]);

/** Frames whose `message` confirms a socket send carrying the same client message id. */
const CREATED = new Set([
  "dm.message.created",
  "dm.thread.reply.created",
  "community.chat.message.created",
  "community.chat.thread.reply.created",
  "community.channel.message.created",
  "community.channel.thread.reply.created",
]);

const stringList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

type Handler = (frame: RealtimeFrame) => void;

export function initialRealtimeState(): RealtimeState {
  return {
    connectionState: "disconnected",
    readyVersion: 0,
    changedScopes: null,
    onlineUserIds: new Set(),
    awayUserIds: new Set(),
  };
}

export class RealtimeSocket {
  private state: RealtimeState = initialRealtimeState();
  private readonly stateListeners = new Set<(state: RealtimeState) => void>();
  private readonly handlers = new Set<Handler>();
  private userId: string | null = null;
  private socket: SocketLike | null = null;
  private generation = 0;
  private attempt = 0;
  private connecting = false;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private pingTimer: ReturnType<typeof setInterval> | null = null;
  private lastFrameAt: number | null = null;
  private droppedAt: number | null = null;
  private firstConnection = true;
  private readyThisConnection = false;
  private nextAskId = 1;
  private readonly asks = new Map<number, (changed: string[] | null) => void>();
  private readonly confirmations = new Map<string, (confirmed: boolean) => void>();

  constructor(private readonly deps: RealtimeDeps) {}

  get current(): RealtimeState {
    return this.state;
  }

  get connectedUser(): string | null {
    return this.userId;
  }

  onState(listener: (state: RealtimeState) => void): () => void {
    this.stateListeners.add(listener);
    return () => this.stateListeners.delete(listener);
  }

  private setState(patch: Partial<RealtimeState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.stateListeners]) listener(this.state);
  }

  /** Connects for a user; nothing when already connected or connecting for them. */
  connect(userId: string): void {
    // Same user: an attempt under way, one scheduled, or a stop for sign-in (which waits for a
    // new token) stays as it is.
    if (
      this.userId === userId &&
      (this.connecting || this.socketLive() || this.reconnectTimer || this.state.connectionState === "auth_required")
    )
      return;
    if (this.userId !== userId) {
      this.teardown();
      this.firstConnection = true;
      this.droppedAt = null;
      this.attempt = 0;
    }
    this.userId = userId;
    void this.open();
  }

  /** Closes the socket, cancels its timers and forgets presence (sign-out, user gone). */
  disconnect(): void {
    this.teardown();
    this.userId = null;
    this.setState({ connectionState: "disconnected", onlineUserIds: new Set(), awayUserIds: new Set() });
  }

  /** Closes and connects again at once with the attempt counter reset. */
  reconnect(): void {
    const userId = this.userId;
    if (!userId) return;
    this.teardown();
    this.userId = userId;
    this.attempt = 0;
    void this.open();
  }

  /** After the session token changed: a layer stopped for sign-in tries again. */
  tokenChanged(token: string | null): void {
    if (token && this.userId && this.state.connectionState === "auth_required") this.reconnect();
  }

  private socketLive(): boolean {
    const s = this.socket;
    return !!s && (s.readyState === OPEN || s.readyState === CONNECTING);
  }

  private teardown(): void {
    this.generation += 1;
    this.connecting = false;
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    this.stopPing();
    const s = this.socket;
    this.socket = null;
    if (s) {
      s.onopen = s.onmessage = s.onclose = s.onerror = null;
      try {
        s.close(1000);
      } catch {
        /* already closed */
      }
    }
    for (const settle of this.asks.values()) settle(null);
    this.asks.clear();
    for (const settle of this.confirmations.values()) settle(false);
    this.confirmations.clear();
  }

  private async open(): Promise<void> {
    const generation = ++this.generation;
    this.connecting = true;
    this.setState({ connectionState: "connecting" });
    let ticket: string;
    try {
      ticket = await this.deps.fetchTicket();
    } catch (error) {
      if (generation !== this.generation) return;
      this.connecting = false;
      if (this.deps.isAuthError(error)) {
        this.setState({ connectionState: "auth_required" });
        return;
      }
      console.error("[DM WS] Failed to create realtime ticket:", error);
      this.setState({ connectionState: "error" });
      this.scheduleReconnect();
      return;
    }
    if (generation !== this.generation) return;
    const now = this.deps.now();
    const since = this.firstConnection ? this.deps.pageStartedAt : (this.droppedAt ?? now);
    const leadMs = Math.max(0, Math.ceil(now - since));
    this.firstConnection = false;
    let socket: SocketLike;
    try {
      socket = this.deps.openSocket(this.deps.socketUrl(ticket, leadMs));
    } catch (error) {
      console.error("[DM WS] Failed to open the socket:", error);
      this.connecting = false;
      this.setState({ connectionState: "error" });
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    this.connecting = false;
    this.readyThisConnection = false;
    socket.onmessage = (event) => {
      if (generation === this.generation) this.receive(event.data);
    };
    socket.onerror = () => {
      if (generation === this.generation) this.setState({ connectionState: "error" });
    };
    socket.onclose = (event) => {
      if (generation === this.generation) this.closed(event.code);
    };
  }

  private closed(code: number): void {
    this.socket = null;
    this.droppedAt ??= this.lastFrameAt ?? this.deps.now();
    this.stopPing();
    for (const settle of this.asks.values()) settle(null);
    this.asks.clear();
    for (const settle of this.confirmations.values()) settle(false);
    this.confirmations.clear();
    if (code === POLICY_VIOLATION) {
      this.setState({ connectionState: "auth_required" });
      return;
    }
    this.setState({ connectionState: "error" });
    if (this.userId) this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    const wait = reconnectDelay(this.attempt, this.deps.random());
    this.attempt += 1;
    const generation = this.generation;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (generation !== this.generation || !this.userId) return;
      if (this.connecting || this.socketLive()) return;
      void this.open();
    }, wait);
  }

  private receive(data: unknown): void {
    if (typeof data !== "string") return;
    this.lastFrameAt = this.deps.now();
    let parsed: unknown;
    try {
      parsed = JSON.parse(data);
    } catch (error) {
      console.warn("[DM WS] Failed to parse event:", error);
      return;
    }
    if (!parsed || typeof parsed !== "object" || typeof (parsed as RealtimeFrame).type !== "string") return;
    const frame = parsed as RealtimeFrame;
    this.handle(frame);
    for (const handler of [...this.handlers]) {
      try {
        handler(frame);
      } catch (error) {
        console.error("[DM WS] A frame handler failed:", error);
      }
    }
  }

  private handle(frame: RealtimeFrame): void {
    switch (frame.type) {
      case "dm.presence.snapshot": {
        this.setState({
          onlineUserIds: new Set(stringList(frame.online_user_ids)),
          awayUserIds: new Set(stringList(frame.away_user_ids)),
        });
        if (this.readyThisConnection) return;
        this.readyThisConnection = true;
        this.attempt = 0;
        this.droppedAt = null;
        this.startPing();
        this.ready(frame.quiet === true, Array.isArray(frame.changed) ? stringList(frame.changed) : null);
        if (this.deps.isHidden()) this.send({ type: "dm.presence.away" });
        this.ping();
        return;
      }
      case "dm.presence.online":
      case "dm.presence.away":
      case "dm.presence.offline": {
        if (typeof frame.user_id !== "string") return;
        const online = new Set(this.state.onlineUserIds);
        const away = new Set(this.state.awayUserIds);
        online.delete(frame.user_id);
        away.delete(frame.user_id);
        if (frame.type === "dm.presence.online") online.add(frame.user_id);
        if (frame.type === "dm.presence.away") away.add(frame.user_id);
        this.setState({ onlineUserIds: online, awayUserIds: away });
        return;
      }
      case "dm.quiet.answer": {
        if (typeof frame.id !== "number") return;
        const settle = this.asks.get(frame.id);
        this.asks.delete(frame.id);
        settle?.(Array.isArray(frame.changed) ? stringList(frame.changed) : frame.quiet === true ? [] : null);
        return;
      }
      case "user.event": {
        const event = frame.event as { type?: unknown } | undefined;
        if (event?.type === "resync") this.ready(false, null);
        return;
      }
      default:
        break;
    }
    const message = frame.message as { client_message_id?: unknown } | undefined;
    if (CREATED.has(frame.type) && typeof message?.client_message_id === "string") {
      this.settleConfirmation(message.client_message_id, true);
    } else if (SEND_FAILED.has(frame.type) && typeof frame.client_message_id === "string") {
      this.settleConfirmation(frame.client_message_id, false);
    }
  }

  private ready(quiet: boolean, changed: string[] | null): void {
    if (quiet) {
      this.setState({ connectionState: "connected" });
      return;
    }
    this.setState({ connectionState: "connected", readyVersion: this.state.readyVersion + 1, changedScopes: changed });
  }

  private startPing(): void {
    this.stopPing();
    this.pingTimer = setInterval(() => this.ping(), PING_INTERVAL_MS);
  }

  private stopPing(): void {
    if (this.pingTimer) clearInterval(this.pingTimer);
    this.pingTimer = null;
  }

  /** Sends `dm.ping` with whether the user is looking now. */
  ping(): boolean {
    return this.send({ type: "dm.ping", looking: this.deps.isLooking() });
  }

  /** Sends a frame while the socket is open; false (and nothing sent) otherwise. */
  send(frame: RealtimeFrame): boolean {
    const s = this.socket;
    if (!s || s.readyState !== OPEN) return false;
    try {
      s.send(JSON.stringify(frame));
      return true;
    } catch {
      return false;
    }
  }

  sendTyping(conversationId: string, started: boolean): boolean {
    return this.send({ type: started ? "dm.typing.started" : "dm.typing.stopped", conversation_id: conversationId });
  }

  sendChannelTyping(communityId: string, channelId: string, started: boolean): boolean {
    return this.send({
      type: started ? "community.channel.typing.started" : "community.channel.typing.stopped",
      community_id: communityId,
      channel_id: channelId,
    });
  }

  /**
   * Sends a message frame carrying `client_message_id` and waits for the service to confirm it:
   * true when a created frame with that id arrived within 2,000 ms; false when the socket did not
   * take the frame, a send-failed frame came, the time ran out or the socket closed. On false the
   * caller sends the message over HTTP.
   */
  sendConfirmed(frame: RealtimeFrame & { client_message_id: string }): Promise<boolean> {
    const id = frame.client_message_id;
    return new Promise((resolve) => {
      const timer = setTimeout(() => this.settleConfirmation(id, false), CONFIRM_TIMEOUT_MS);
      this.confirmations.get(id)?.(false);
      this.confirmations.set(id, (confirmed) => {
        clearTimeout(timer);
        resolve(confirmed);
      });
      if (!this.send(frame)) this.settleConfirmation(id, false);
    });
  }

  private settleConfirmation(clientMessageId: string, confirmed: boolean): void {
    const settle = this.confirmations.get(clientMessageId);
    if (!settle) return;
    this.confirmations.delete(clientMessageId);
    settle(confirmed);
  }

  /**
   * The scopes that changed over the last `leadMs` ms: a list (empty when nothing did), or null
   * when not known (not connected, no answer within 1,500 ms).
   */
  askQuiet(leadMs: number): Promise<string[] | null> {
    if (this.state.connectionState !== "connected") return Promise.resolve(null);
    const id = this.nextAskId++;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.asks.delete(id);
        resolve(null);
      }, QUIET_ANSWER_TIMEOUT_MS);
      this.asks.set(id, (changed) => {
        clearTimeout(timer);
        resolve(changed);
      });
      if (!this.send({ type: "dm.quiet.ask", id, lead_ms: Math.max(0, Math.ceil(leadMs)) })) {
        this.asks.get(id)?.(null);
        this.asks.delete(id);
      }
    });
  }

  subscribe(handler: Handler): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  /** This layer as the page's realtime source (frames, connection, quiet ask). */
  asSource(): RealtimeSource {
    return {
      isConnected: () => this.state.connectionState === "connected",
      subscribe: (handler) => this.subscribe(handler),
      askQuiet: (leadMs) => this.askQuiet(leadMs),
    };
  }
}
