import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const ada = { id: "u1", name: "Ada", requires_app_access: false };
const bea = { id: "u2", name: "Bea", requires_app_access: false };

type Answer = { status: number; body?: unknown };
/** When the service answers: at once, only after the session loaded, or the user read at once and who the token is after. */
type Timing = "at once" | "after the load" | "who after the load";

/** The service: who the token belongs to; the user read of any other id is refused. */
function service(tokenUser: typeof ada, timing: Timing) {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      const path = new URL(url, "http://service.test").pathname;
      asked.push(path);
      if (timing === "after the load" || (timing === "who after the load" && path === "/api/auth/me")) await gate;
      let answer: Answer = { status: 404 };
      if (path === "/api/auth/me") answer = { status: 200, body: { user_id: tokenUser.id, user: tokenUser } };
      else if (path.startsWith("/api/auth/user/"))
        answer = path.endsWith(`/${tokenUser.id}`) ? { status: 200, body: tokenUser } : { status: 403 };
      return new Response(answer.body === undefined ? null : JSON.stringify(answer.body), { status: answer.status });
    }),
  );
  return { asked, release: () => release() };
}

async function freshModules() {
  vi.resetModules();
  const factory = await import("../stores/factory");
  const probe = factory.createStore<{ marks: string[] }>(() => ({ marks: [] }));
  probe.setState({ marks: ["made for the user before"] });
  return {
    probe,
    boot: await import("./boot-reads"),
    store: await import("./session-store"),
    storage: await import("../core/safe-storage"),
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("a change of user", () => {
  it.each<{ stored: string | null; token: typeof ada; timing: Timing; reset: boolean }>([
    { stored: "u1", token: bea, timing: "at once", reset: true },
    { stored: "u1", token: bea, timing: "after the load", reset: true },
    { stored: "u1", token: bea, timing: "who after the load", reset: true },
    { stored: "u1", token: ada, timing: "at once", reset: false },
    { stored: null, token: ada, timing: "at once", reset: false },
  ])(
    "stored $stored, the token's user $token.id, answers $timing: reset $reset, each read once",
    async ({ stored, token, timing, reset }) => {
      if (stored) localStorage.setItem("orrivale_user_id", stored);
      localStorage.setItem("pelloch.queued-sends", '[{"text":"unsent"}]');
      const answers = service(token, timing);
      const { probe, boot, store, storage } = await freshModules();

      boot.startBootReads();
      const storedNow = () => storage.storageGet("orrivale_user_id");
      if (stored && timing === "at once") await vi.waitFor(() => expect(storedNow()).toBe(token.id));
      // The boot read has removed the refused id and asks who the token is.
      if (stored && timing === "who after the load") await vi.waitFor(() => expect(storedNow()).toBeNull());

      // What the session provider does when it loads: note the user known before, take the reads.
      store.noteStartingUser();
      const taking = boot.takeBootReads();
      answers.release();
      const taken = await taking;
      if (stored) expect(taken).not.toBeNull();
      const user = taken ? await taken.user : await (await import("./identity")).fetchCurrentUser();
      expect(user?.id).toBe(token.id);
      // The stores are reset by the time the new user is recorded, never after.
      let marksWhenRecorded: string[] | null = null;
      const stop = store.subscribeSession((now) => (marksWhenRecorded ??= now.userId ? probe.getState().marks : null));
      store.recordShownSession("authenticated", user!.id);
      stop();

      const resetMarks = reset ? [] : ["made for the user before"];
      expect(marksWhenRecorded).toEqual(resetMarks);
      expect(probe.getState().marks).toEqual(resetMarks);
      expect(localStorage.getItem("pelloch.queued-sends")).toBe(reset ? null : '[{"text":"unsent"}]');
      expect(store.getSessionSnapshot()).toEqual({
        status: "authenticated",
        userId: token.id,
        lastKnownUserId: token.id,
      });
      // The boot reads were taken over, not read again.
      const reads = answers.asked.filter((p) => p.startsWith("/api/auth/"));
      expect(new Set(reads).size).toBe(reads.length);
    },
  );

  it.each([
    { name: "a failed read, then the same user", before: ["u1", null], next: "u1", reset: false },
    { name: "a failed read, then another user signs in", before: ["u1", null], next: "u2", reset: true },
    { name: "a user on screen, then another", before: ["u1"], next: "u2", reset: true },
    { name: "after a sign-out, the next user", before: ["u1", "signed out"], next: "u2", reset: false },
  ])("$name: reset $reset", async ({ before, next, reset }) => {
    const { probe, store } = await freshModules();
    for (const step of before) {
      if (step === "signed out") store.forgetKnownUser();
      else store.recordShownSession(step ? "authenticated" : "unauthenticated", step);
      probe.setState({ marks: ["made for the user before"] });
    }
    store.recordShownSession("authenticated", next);
    expect(probe.getState().marks).toEqual(reset ? [] : ["made for the user before"]);
  });
});

describe("another tab", () => {
  const known = { status: "authenticated" as const, userId: "u1", lastKnownUserId: "u1" };
  const nobody = { status: "unauthenticated" as const, userId: null, lastKnownUserId: null };
  it.each([
    {
      name: "signed out",
      key: "orrivale_logged_out_at",
      value: "1700000000000",
      snapshot: known,
      change: "signed-out",
    },
    {
      name: "signed out while nobody is known here",
      key: "orrivale_logged_out_at",
      value: "1",
      snapshot: nobody,
      change: null,
    },
    { name: "signed in as another user", key: "orrivale_user_id", value: "u2", snapshot: known, change: "other-user" },
    {
      name: "signed in while nobody is known here",
      key: "orrivale_user_id",
      value: "u2",
      snapshot: nobody,
      change: "other-user",
    },
    { name: "wrote the same user", key: "orrivale_user_id", value: "u1", snapshot: known, change: null },
    { name: "removed the user id while reading", key: "orrivale_user_id", value: null, snapshot: known, change: null },
    { name: "changed an unrelated key", key: "orrivale-ui", value: "{}", snapshot: known, change: null },
  ])("$name → $change", async ({ key, value, snapshot, change }) => {
    const { store } = await freshModules();
    expect(store.otherTabChange({ key, newValue: value }, snapshot)).toBe(change);
  });

  it("a sign-out there resets the stores here and forgets the user", async () => {
    const { probe, store } = await freshModules();
    store.recordShownSession("authenticated", "u1");
    probe.setState({ marks: ["made for Ada"] });
    const heard: string[] = [];
    const stop = store.watchOtherTabs({ signedOut: () => heard.push("out"), otherUser: () => heard.push("other") });
    window.dispatchEvent(
      new StorageEvent("storage", { key: "orrivale_logged_out_at", newValue: "1", storageArea: localStorage }),
    );
    window.dispatchEvent(
      new StorageEvent("storage", { key: "orrivale_user_id", newValue: "u2", storageArea: localStorage }),
    );
    stop();
    window.dispatchEvent(
      new StorageEvent("storage", { key: "orrivale_user_id", newValue: "u3", storageArea: localStorage }),
    );
    expect(heard).toEqual(["out", "other"]);
    expect(probe.getState().marks).toEqual([]);
  });
});
