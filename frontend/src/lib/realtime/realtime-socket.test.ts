import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RealtimeSocket, reconnectDelay, type RealtimeDeps, type SocketLike } from "./realtime-socket";

class FakeSocket implements SocketLike {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: SocketLike["onopen"] = null;
  onmessage: SocketLike["onmessage"] = null;
  onclose: SocketLike["onclose"] = null;
  onerror: SocketLike["onerror"] = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data) as Record<string, unknown>);
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  frame(value: unknown) {
    this.onmessage?.({ data: typeof value === "string" ? value : JSON.stringify(value) });
  }
  drop(code: number) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

class AuthError extends Error {}

function setup(overrides: Partial<RealtimeDeps> = {}) {
  const sockets: FakeSocket[] = [];
  let tickets = 0;
  const deps: RealtimeDeps = {
    fetchTicket: vi.fn(async () => `t${++tickets}`),
    isAuthError: (e) => e instanceof AuthError,
    socketUrl: (ticket, leadMs) => `ws://svc/api/dms/ws?ticket=${ticket}&lead_ms=${leadMs}`,
    openSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    now: () => Date.now(),
    random: () => 0.5,
    isHidden: () => false,
    isLooking: () => true,
    pageStartedAt: Date.now(),
    ...overrides,
  };
  const layer = new RealtimeSocket(deps);
  return { layer, sockets, deps, last: () => sockets[sockets.length - 1]! };
}

/** Lets the ticket's promise settle. */
const settle = () => vi.advanceTimersByTimeAsync(0);

async function connected(layer: RealtimeSocket, sockets: FakeSocket[], snapshot: Record<string, unknown> = {}) {
  layer.connect("u1");
  await settle();
  const s = sockets[sockets.length - 1]!;
  s.open();
  s.frame({ type: "dm.presence.snapshot", online_user_ids: ["u2"], away_user_ids: [], ...snapshot });
  return s;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-01-05T09:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("reconnect delays", () => {
  it("lie within half to all of min(1000 × 2^n, 45,000) ms", () => {
    const bounds = [
      [500, 1000],
      [1000, 2000],
      [2000, 4000],
      [4000, 8000],
      [8000, 16000],
      [16000, 32000],
      [22500, 45000],
      [22500, 45000],
    ];
    for (const [n, [low, high]] of bounds.entries()) {
      expect([reconnectDelay(n, 0), reconnectDelay(n, 1)]).toEqual([low, high]);
    }
    expect(reconnectDelay(40, 0.999)).toBeLessThanOrEqual(45_000);
  });

  it("a dropped socket reconnects after the jittered wait, with a fresh ticket and the lead time since the last frame", async () => {
    const { layer, sockets, deps } = setup({ random: () => 0 });
    const first = await connected(layer, sockets);
    await vi.advanceTimersByTimeAsync(3_000);
    first.frame({ type: "dm.presence.online", user_id: "u3" });
    await vi.advanceTimersByTimeAsync(1_234);
    first.drop(1006);
    expect(layer.current.connectionState).toBe("error");
    // Attempt 0 with random 0 waits 500 ms.
    await vi.advanceTimersByTimeAsync(499);
    expect(sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(2);
    expect(deps.fetchTicket).toHaveBeenCalledTimes(2);
    expect(sockets[1]!.url).toBe("ws://svc/api/dms/ws?ticket=t2&lead_ms=1734");
    // A second failure without a snapshot between waits for attempt 1 (1,000 ms with random 0).
    sockets[1]!.drop(1006);
    await vi.advanceTimersByTimeAsync(999);
    expect(sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(3);
    // The drop time is the first drop's: the lead covers the whole gap.
    expect(sockets[2]!.url).toContain("lead_ms=2734");
  });

  it("a failed ticket logs, sets error and retries; a ticket refused for sign-in stops without a socket", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fetchTicket = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error("boom"))
      .mockRejectedValueOnce(new AuthError());
    const { layer, sockets } = setup({ fetchTicket, random: () => 1 });
    layer.connect("u1");
    await settle();
    expect(layer.current.connectionState).toBe("error");
    expect(error.mock.calls[0]?.[0]).toBe("[DM WS] Failed to create realtime ticket:");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fetchTicket).toHaveBeenCalledTimes(2);
    expect(layer.current.connectionState).toBe("auth_required");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetchTicket).toHaveBeenCalledTimes(2);
    expect(sockets).toHaveLength(0);
  });
});

describe("close 1008", () => {
  it("stops until the session token changes, then connects with a new ticket", async () => {
    const { layer, sockets, deps } = setup();
    const first = await connected(layer, sockets);
    first.drop(1008);
    expect(layer.current.connectionState).toBe("auth_required");
    await vi.advanceTimersByTimeAsync(300_000);
    layer.connect("u1");
    layer.tokenChanged(null);
    await settle();
    expect(sockets).toHaveLength(1);
    layer.tokenChanged("sess_new");
    await settle();
    expect(sockets).toHaveLength(2);
    expect(deps.fetchTicket).toHaveBeenCalledTimes(2);
    sockets[1]!.open();
    sockets[1]!.frame({ type: "dm.presence.snapshot" });
    expect(layer.current.connectionState).toBe("connected");
  });
});

describe("the snapshot", () => {
  it("makes the connection ready once, replaces presence, sends away when hidden and a ping, then pings every 20 s", async () => {
    let looking = false;
    const { layer, sockets } = setup({ isHidden: () => true, isLooking: () => looking });
    const s = await connected(layer, sockets, { away_user_ids: ["u4"], changed: ["dm:c1"] });
    expect(layer.current).toMatchObject({ connectionState: "connected", readyVersion: 1, changedScopes: ["dm:c1"] });
    expect([...layer.current.onlineUserIds]).toEqual(["u2"]);
    expect([...layer.current.awayUserIds]).toEqual(["u4"]);
    expect(s.sent).toEqual([{ type: "dm.presence.away" }, { type: "dm.ping", looking: false }]);
    // A later snapshot on the same connection only replaces presence.
    s.frame({ type: "dm.presence.snapshot", online_user_ids: [] });
    expect(layer.current.readyVersion).toBe(1);
    expect(layer.current.onlineUserIds.size).toBe(0);
    looking = true;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(s.sent.at(-1)).toEqual({ type: "dm.ping", looking: true });
    await vi.advanceTimersByTimeAsync(40_000);
    expect(s.sent.filter((f) => f.type === "dm.ping")).toHaveLength(4);
    s.drop(1006);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(s.sent.filter((f) => f.type === "dm.ping")).toHaveLength(4);
  });

  it.each([
    ["quiet snapshot", { quiet: true }, 0, null],
    ["no changed list: unknown", {}, 1, null],
    ["an empty list", { changed: [] }, 1, []],
  ])("%s", async (_name, snapshot, version, changed) => {
    const { layer, sockets } = setup();
    await connected(layer, sockets, snapshot);
    expect(layer.current).toMatchObject({
      connectionState: "connected",
      readyVersion: version,
      changedScopes: changed,
    });
  });

  it("a resync user event makes it ready again with unknown changes; presence frames move users", async () => {
    const { layer, sockets } = setup();
    const s = await connected(layer, sockets, { changed: ["dm"] });
    s.frame({ type: "user.event", event: { type: "resync" } });
    expect(layer.current).toMatchObject({ readyVersion: 2, changedScopes: null });
    s.frame({ type: "dm.presence.away", user_id: "u2" });
    expect([[...layer.current.onlineUserIds], [...layer.current.awayUserIds]]).toEqual([[], ["u2"]]);
    s.frame({ type: "dm.presence.offline", user_id: "u2" });
    expect([[...layer.current.onlineUserIds], [...layer.current.awayUserIds]]).toEqual([[], []]);
  });
});

describe("frames", () => {
  it("passes every frame to subscribers and skips one that is not JSON", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { layer, sockets } = setup();
    const seen: string[] = [];
    layer.subscribe((f) => seen.push(f.type));
    const s = await connected(layer, sockets);
    s.frame("{not json");
    s.frame({ type: "community.unread", community_id: "g1", unread: 3 });
    expect(seen).toEqual(["dm.presence.snapshot", "community.unread"]);
    expect(warn.mock.calls[0]?.[0]).toBe("[DM WS] Failed to parse event:");
  });

  it("a frame of an abandoned socket does nothing", async () => {
    const { layer, sockets } = setup();
    const old = await connected(layer, sockets);
    layer.reconnect();
    await settle();
    const seen: string[] = [];
    layer.subscribe((f) => seen.push(f.type));
    old.frame({ type: "community.unread" });
    old.drop(1008);
    expect(seen).toEqual([]);
    expect(layer.current.connectionState).toBe("connecting");
  });

  it("a send on a closed socket is reported as not sent", async () => {
    const { layer, sockets } = setup();
    expect(layer.send({ type: "dm.ping" })).toBe(false);
    const s = await connected(layer, sockets);
    expect(layer.sendTyping("c1", true)).toBe(true);
    expect(s.sent.at(-1)).toEqual({ type: "dm.typing.started", conversation_id: "c1" });
    layer.disconnect();
    expect(layer.sendTyping("c1", false)).toBe(false);
    expect(layer.current).toMatchObject({ connectionState: "disconnected" });
    expect(layer.current.onlineUserIds.size).toBe(0);
  });
});

describe("confirmed sends", () => {
  const frame = { type: "dm.message.send", conversation_id: "c1", body: "hi", client_message_id: "k1" };

  it("a created frame with the same client id confirms; none within 2,000 ms asks for HTTP", async () => {
    const { layer, sockets } = setup();
    const s = await connected(layer, sockets);
    const confirmed = layer.sendConfirmed(frame);
    s.frame({ type: "dm.message.created", message: { id: "m1", client_message_id: "other" } });
    s.frame({ type: "dm.message.created", message: { id: "m2", client_message_id: "k1" } });
    await expect(confirmed).resolves.toBe(true);

    let outcome: boolean | undefined;
    void layer.sendConfirmed({ ...frame, client_message_id: "k2" }).then((v) => (outcome = v));
    await vi.advanceTimersByTimeAsync(1_999);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe(false);
  });

  it("a send-failed frame, a closed socket or a drop while waiting fall back at once", async () => {
    const { layer, sockets } = setup();
    expect(await layer.sendConfirmed(frame)).toBe(false);
    const s = await connected(layer, sockets);
    const failed = layer.sendConfirmed(frame);
    s.frame({ type: "dm.message.send.failed", client_message_id: "k1" });
    await expect(failed).resolves.toBe(false);
    const dropped = layer.sendConfirmed({ ...frame, client_message_id: "k3" });
    s.drop(1006);
    await expect(dropped).resolves.toBe(false);
  });
});

describe("quiet ask", () => {
  it("settles by id: a list, empty when quiet, unknown otherwise or after 1,500 ms; null when not connected", async () => {
    const { layer, sockets } = setup();
    await expect(layer.askQuiet(10)).resolves.toBeNull();
    const s = await connected(layer, sockets);
    const a = layer.askQuiet(1200.2);
    const b = layer.askQuiet(5);
    const c = layer.askQuiet(5);
    const d = layer.askQuiet(5);
    expect(s.sent.filter((f) => f.type === "dm.quiet.ask")[0]).toEqual({ type: "dm.quiet.ask", id: 1, lead_ms: 1201 });
    s.frame({ type: "dm.quiet.answer", id: 2, quiet: true });
    s.frame({ type: "dm.quiet.answer", id: 1, changed: ["community:g1:chat"] });
    s.frame({ type: "dm.quiet.answer", id: 3 });
    await vi.advanceTimersByTimeAsync(1_500);
    expect(await Promise.all([a, b, c, d])).toEqual([["community:g1:chat"], [], null, null]);
  });
});
