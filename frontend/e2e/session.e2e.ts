import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, openFixture, useBrowserSuite, waitFor, webFonts, withShell } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

const token = (name: string) => ["sess", name, "9f8e7d6c5b4a3210"].join("_");
const tokenKey = () => `orrivale_session_token:${fake.origin}`;
const ada = { id: "u1", name: "Ada", email: "ada@example.test", requires_app_access: false };
const bea = { id: "u2", name: "Bea", email: "bea@example.test", requires_app_access: false };

/** Fills local storage for the fake's origin before any page script runs there. */
async function seedStorage(page: Page, entries: Record<string, string>) {
  await page.goto(`${fake.origin}/privacy.html`);
  await page.evaluate((e) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v);
  }, entries);
}

const sessionOf = (page: Page) =>
  page.evaluate(() => {
    const el = document.querySelector('[data-testid="session"], [data-component="App"]') as HTMLElement;
    return {
      status: el.dataset.status,
      userId: el.dataset.userId,
      name: el.dataset.testid ? el.textContent : el.dataset.userName,
    };
  });

async function waitForStatus(page: Page, status: string) {
  await page.waitForSelector(`[data-status="${status}"]`, { state: "attached" });
}

describe("loading the session", () => {
  it("a returning user sees the stored snapshot before the service answers", async () => {
    fake
      .on("GET", "/api/auth/user/u1", { json: ada, delayMs: 1_500 })
      .on("GET", "/api/user-profile", { json: { user_id: "u1", bio: "full" } });
    await withShell(context);
    const page = await context.newPage();
    await seedStorage(page, {
      orrivale_user_id: "u1",
      [tokenKey()]: token("a"),
      "orrivale.session:u1": JSON.stringify({
        user: { ...ada, name: "Ada from last time" },
        profile: { user_id: "u1" },
      }),
    });
    await page.goto(`${fake.origin}/`);
    await waitForStatus(page, "authenticated");
    expect(await sessionOf(page)).toEqual({ status: "authenticated", userId: "u1", name: "Ada from last time" });
    // The user read is still on its way.
    expect(fake.requests("GET", "/api/auth/user/u1")).toHaveLength(1);
    await page.waitForFunction(
      () => document.querySelector<HTMLElement>('[data-component="App"]')?.dataset.userName === "Ada",
    );
  });

  type Shown = Array<{ userId: string | null; marks: string[] }>;
  const unsent = JSON.stringify([{ text: "to Ada's chat" }]);

  /** Leaves marks in the probe store and a queued message, as Ada's session would. */
  const markAsAda = (page: Page) =>
    page.evaluate((queued) => {
      (window.__orr.probeStore as { setState(s: unknown): void }).setState({ marks: ["made for Ada"] });
      localStorage.setItem("pelloch.queued-sends", queued);
    }, unsent);

  const signInAsBea = (page: Page) =>
    page.evaluate(async () => {
      const s = window.__orr.session as typeof import("../src/lib/session");
      const result = await s.signInWithEmail("bea@example.test", "pw");
      if (!result.success) throw new Error(result.error);
      await (window.__orr.current as { refresh(): Promise<void> }).refresh();
    });

  it.each<{
    name: string;
    seed: Record<string, string>;
    script: () => unknown;
    markWhen: string;
    act: (page: Page) => Promise<void>;
  }>([
    {
      name: "Ada's snapshot on screen, then the service reports Bea",
      seed: { "orrivale.session:u1": JSON.stringify({ user: ada, profile: { user_id: "u1" } }) },
      script: () =>
        fake
          .on("GET", "/api/auth/user/u1", { status: 403, delayMs: 800 })
          .on("GET", "/api/auth/me", { json: { user_id: "u2", user: bea } }),
      markWhen: "authenticated",
      act: async () => {},
    },
    {
      name: "nobody on screen, Ada stored, the service reports Bea",
      seed: {},
      script: () =>
        fake
          .on("GET", "/api/auth/user/u1", { status: 403, delayMs: 800 })
          .on("GET", "/api/auth/me", { json: { user_id: "u2", user: bea } }),
      markWhen: "loading",
      act: async () => {},
    },
    {
      name: "Ada's snapshot, her read fails, then Bea signs in",
      seed: { "orrivale.session:u1": JSON.stringify({ user: ada, profile: { user_id: "u1" } }) },
      script: () =>
        fake
          .on("GET", "/api/auth/user/u1", { status: 404, delayMs: 800 })
          .on("POST", "/api/auth/email/login", {
            json: { id: "u2", session_token: token("bea"), email: "bea@example.test" },
          })
          .on("GET", "/api/auth/user/u2", { json: bea }),
      markWhen: "authenticated",
      act: async (page: Page) => {
        await waitForStatus(page, "unauthenticated");
        await signInAsBea(page);
      },
    },
  ])(
    "a change of user resets every store before the new user shows: $name",
    async ({ seed, script, markWhen, act }) => {
      script();
      const page = await context.newPage();
      await seedStorage(page, { orrivale_user_id: "u1", "orrivale.app_access:u1": "0", ...seed });
      await openFixture(page, fake, "?session");
      await waitForStatus(page, markWhen);
      await markAsAda(page);
      await act(page);
      await page.waitForFunction(
        () => (document.querySelector('[data-testid="session"]') as HTMLElement).dataset.userId === "u2",
      );
      const after = await page.evaluate(() => ({
        firstShownAsBea: (window.__orr.shown as Shown).find((entry) => entry.userId === "u2"),
        marks: (window.__orr.probeStore as { getState(): { marks: string[] } }).getState().marks,
        queued: localStorage.getItem("pelloch.queued-sends"),
        storedId: localStorage.getItem("orrivale_user_id"),
        known: (window.__orr.session as typeof import("../src/lib/session")).getSessionSnapshot(),
      }));
      expect(after).toEqual({
        firstShownAsBea: { userId: "u2", marks: [] },
        marks: [],
        queued: null,
        storedId: "u2",
        known: { status: "authenticated", userId: "u2", lastKnownUserId: "u2" },
      });
    },
  );

  it("on the main page, Ada stored and Bea's token, the service answering at once: reset, each read once", async () => {
    fake.signIn({ token: token("bea"), user: bea }).on("GET", "/api/auth/user/u1", { status: 403 });
    const page = await context.newPage();
    await seedStorage(page, { orrivale_user_id: "u1", [tokenKey()]: token("bea"), "pelloch.queued-sends": unsent });
    await page.goto(`${fake.origin}/`);
    await page.waitForSelector('[data-component="App"][data-user-id="u2"]', { state: "attached" });
    expect(await page.evaluate(() => localStorage.getItem("pelloch.queued-sends"))).toBeNull();
    // The boot reads found Bea and were taken over, not read again.
    expect(fake.requests("GET", "/api/auth/user/u1")).toHaveLength(1);
    expect(fake.requests("GET", "/api/auth/me")).toHaveLength(1);
  });

  it("the same user back after a failed read is no change of user: the send queue survives", async () => {
    let attempt = 0;
    fake.on("GET", "/api/auth/user/u1", () => (++attempt === 1 ? { status: 500 } : { json: ada }));
    const page = await context.newPage();
    await seedStorage(page, { orrivale_user_id: "u1", "orrivale.app_access:u1": "0" });
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "unauthenticated");
    await markAsAda(page);
    await page.evaluate(() => (window.__orr.current as { refresh(): Promise<void> }).refresh());
    await waitForStatus(page, "authenticated");
    const after = await page.evaluate(() => ({
      marks: (window.__orr.probeStore as { getState(): { marks: string[] } }).getState().marks,
      queued: localStorage.getItem("pelloch.queued-sends"),
    }));
    expect(after).toEqual({ marks: ["made for Ada"], queued: unsent });
    expect(errors.some((e) => e.includes("Error fetching user:"))).toBe(true);
  });

  it("a cold start without a stored user is not a change of user: the send queue survives", async () => {
    fake.on("GET", "/api/auth/me", { json: { user_id: "u1", user: ada }, delayMs: 300 });
    const page = await context.newPage();
    await seedStorage(page, { "pelloch.queued-sends": JSON.stringify([{ text: "unsent" }]) });
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "authenticated");
    expect(await page.evaluate(() => localStorage.getItem("pelloch.queued-sends"))).toBe(
      JSON.stringify([{ text: "unsent" }]),
    );
    expect(await page.evaluate(() => localStorage.getItem("orrivale.auth.hasSignedIn"))).toBe("1");
  });

  it("a stored id the service answers 404 for ends signed out with the id gone", async () => {
    fake.on("GET", "/api/auth/user/u1", { status: 404, json: { detail: "Not Found" } });
    const page = await context.newPage();
    await seedStorage(page, {
      orrivale_user_id: "u1",
      "orrivale.session:u1": JSON.stringify({ user: ada, profile: {} }),
    });
    await openFixture(page, fake, "?session");
    await page.waitForFunction(
      () => (document.querySelector('[data-testid="session"]') as HTMLElement).dataset.status === "unauthenticated",
    );
    const left = await page.evaluate(() => ({
      id: localStorage.getItem("orrivale_user_id"),
      snapshot: localStorage.getItem("orrivale.session:u1"),
    }));
    expect(left).toEqual({ id: null, snapshot: null });
  });

  it("in the shell a start with no stored token lifts the shell's token; the client's own lift resends at once", async () => {
    const lifted = token("lifted");
    let asked = 0;
    const shell = await withShell(context, { answers: { get_session_token: () => (++asked >= 2 ? lifted : null) } });
    fake.on("GET", "/api/auth/me", (req) =>
      req.headers.authorization === `Bearer ${lifted}` ? { json: { user_id: "u1", user: ada } } : { status: 401 },
    );
    const page = await context.newPage();
    await seedStorage(page, {});
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "authenticated");
    // The start-up lift found nothing; the 401's lift found the token and the same read resent it.
    expect(fake.requests("GET", "/api/auth/me").map((r) => r.headers.authorization ?? null)).toEqual([
      null,
      `Bearer ${lifted}`,
    ]);
    expect(shell.calls("get_session_token").map((c) => c.args)).toEqual([{ url: fake.origin }, { url: fake.origin }]);
    expect(await page.evaluate((k) => localStorage.getItem(k), tokenKey())).toBe(lifted);
  });

  it("in the shell a 401 whose lift brings the same token is not resent; a later attempt 150 ms on succeeds", async () => {
    // The shell still holds the old token for two asks, and the fresh one from the third on.
    const old = token("old");
    const fresh = token("fresh");
    let asked = 0;
    const shell = await withShell(context, { answers: { get_session_token: () => (++asked <= 2 ? old : fresh) } });
    fake.on("GET", "/api/auth/me", (req) =>
      req.headers.authorization === `Bearer ${fresh}` ? { json: { user_id: "u1", user: ada } } : { status: 401 },
    );
    const page = await context.newPage();
    await seedStorage(page, {});
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "authenticated");
    const reads = fake.requests("GET", "/api/auth/me");
    expect(reads.map((r) => r.headers.authorization)).toEqual([`Bearer ${old}`, `Bearer ${fresh}`]);
    expect(reads[1]!.at - reads[0]!.at).toBeGreaterThanOrEqual(150);
    // Start-up lift, the 401's lift (same token: no resend), the next attempt's start-up lift.
    expect(shell.calls("get_session_token")).toHaveLength(3);
    expect(await page.evaluate((k) => localStorage.getItem(k), tokenKey())).toBe(fresh);
  });

  it("in the shell the identity read gives up after three attempts", async () => {
    const shell = await withShell(context, { answers: { get_session_token: () => token("refused") } });
    fake.on("GET", "/api/auth/me", { status: 401 });
    const page = await context.newPage();
    await seedStorage(page, {});
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "unauthenticated");
    expect(fake.requests("GET", "/api/auth/me")).toHaveLength(3);
    // Each attempt lifts at start (the 401 cleared the token) and again after its 401.
    expect(shell.calls("get_session_token")).toHaveLength(6);
    expect(await page.evaluate((k) => localStorage.getItem(k), tokenKey())).toBeNull();
  });
});

describe("two tabs", () => {
  const sessionIn = (page: Page) =>
    page.evaluate(() => {
      const el = document.querySelector('[data-testid="session"], [data-component="App"]') as HTMLElement;
      return `${el.dataset.status} ${el.dataset.userId}`;
    });

  it("a sign-out in one resets the other, whose address goes back to the start; a sign-in there shows here", async () => {
    fake
      .on("GET", "/api/auth/user/u1", { json: ada })
      .on("GET", "/api/auth/user/u2", { json: bea })
      .on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } })
      .on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] })
      .on("POST", "/api/auth/email/login", {
        json: { id: "u2", session_token: token("bea"), email: "bea@example.test" },
      });
    const main = await context.newPage();
    await seedStorage(main, { orrivale_user_id: "u1" });
    await main.goto(`${fake.origin}/chat/gen-1`);
    await main.waitForSelector('[data-component="App"][data-user-id="u1"]', { state: "attached" });
    const other = await context.newPage();
    await openFixture(other, fake, "?session");
    await waitForStatus(other, "authenticated");

    await other.evaluate(() => (window.__orr.current as { signOut(): Promise<void> }).signOut());
    await main.waitForSelector('[data-component="App"][data-status="unauthenticated"]', { state: "attached" });
    await main.waitForSelector('[data-component="Landing"]');
    expect(await main.evaluate(() => window.location.pathname)).toBe("/");

    await other.evaluate(async () => {
      const s = window.__orr.session as typeof import("../src/lib/session");
      const result = await s.signInWithEmail("bea@example.test", "pw");
      if (!result.success) throw new Error(result.error);
    });
    await expect.poll(() => sessionIn(main)).toBe("authenticated u2");
  });

  it("another user signing in in one resets the stores of the other before it shows them", async () => {
    fake
      .on("GET", "/api/auth/user/u1", { json: ada })
      .on("GET", "/api/auth/user/u2", { json: bea })
      .on("POST", "/api/auth/email/login", {
        json: { id: "u2", session_token: token("bea"), email: "bea@example.test" },
      });
    const first = await context.newPage();
    await seedStorage(first, { orrivale_user_id: "u1" });
    await openFixture(first, fake, "?session");
    await waitForStatus(first, "authenticated");
    await first.evaluate(() =>
      (window.__orr.probeStore as { setState(s: unknown): void }).setState({ marks: ["made for Ada"] }),
    );
    const second = await context.newPage();
    await openFixture(second, fake, "?session");
    await second.evaluate(async () => {
      const s = window.__orr.session as typeof import("../src/lib/session");
      await s.signInWithEmail("bea@example.test", "pw");
      await (window.__orr.current as { refresh(): Promise<void> }).refresh();
    });
    await expect.poll(() => sessionIn(first)).toBe("authenticated u2");
    expect(
      await first.evaluate(() =>
        (window.__orr.shown as Array<{ userId: string | null }>).find((e) => e.userId === "u2"),
      ),
    ).toEqual({ userId: "u2", marks: [] });
  });
});

describe("the boot reads", () => {
  it("started before the session mounts, they are taken over: one user read and one profile read", async () => {
    fake
      .on("GET", "/api/auth/user/u1", { json: ada })
      .on("GET", "/api/user-profile", (req) =>
        req.query.basic === "true"
          ? { json: { user_id: "u1", bio: "basic" } }
          : { json: { user_id: "u1", bio: "full" } },
      );
    const page = await context.newPage();
    await seedStorage(page, { orrivale_user_id: "u1", "orrivale.app_access:u1": "1" });
    await openFixture(page, fake, "?session&boot");
    // Both reads went out and answered before anything mounted.
    await expect.poll(() => fake.requests("GET", "/api/user-profile").length).toBe(1);
    await new Promise((r) => setTimeout(r, 300));
    await page.evaluate(() => (window.__orr.mount as () => void)());
    await waitForStatus(page, "authenticated");
    expect(fake.requests("GET", "/api/auth/user/u1")).toHaveLength(1);
    expect(fake.requests("GET", "/api/user-profile").filter((r) => r.query.basic === "true")).toHaveLength(1);
  });

  it("are not handed to a session that finds another user stored", async () => {
    fake.on("GET", "/api/auth/user/u1", { json: ada }).on("GET", "/api/auth/user/u2", { json: bea });
    const page = await context.newPage();
    await seedStorage(page, { orrivale_user_id: "u1", "orrivale.app_access:u1": "0" });
    await openFixture(page, fake, "?session&boot");
    await expect.poll(() => fake.requests("GET", "/api/auth/user/u1").length).toBe(1);
    await page.evaluate(() => {
      localStorage.setItem("orrivale_user_id", "u2");
      (window.__orr.mount as () => void)();
    });
    await page.waitForFunction(
      () => (document.querySelector('[data-testid="session"]') as HTMLElement).dataset.userId === "u2",
    );
    expect(fake.requests("GET", "/api/auth/user/u2")).toHaveLength(1);
  });
});

describe("the OAuth return", () => {
  it.each([
    {
      where: "query",
      suffix: (t: string) => `?session&keep=1&auth=success&user_id=u1&session_token=${t}`,
      clean: "?session=&keep=1",
    },
    {
      where: "fragment",
      suffix: (t: string) => `?session&keep=1#auth=success&user_id=u1&session_token=${t}`,
      clean: "?session=&keep=1",
    },
  ])(
    "in the shell, from the $where: stores the token, hands it over and cleans the address",
    async ({ suffix, clean }) => {
      const returned = token("oauth");
      const shell = await withShell(context);
      fake.on("GET", "/api/auth/user/u1", { json: ada });
      const page = await context.newPage();
      await seedStorage(page, { orrivale_logged_out_at: "1" });
      await page.goto(`${fake.origin}/__e2e/index.html${suffix(returned)}`);
      await waitForStatus(page, "authenticated");
      const url = new URL(page.url());
      expect(`${url.search}${url.hash}`).toBe(clean);
      expect(shell.calls("store_session_token").map((c) => c.args)).toEqual([{ url: fake.origin, token: returned }]);
      const stored = await page.evaluate(
        (k) => [
          localStorage.getItem(k),
          localStorage.getItem("orrivale_user_id"),
          localStorage.getItem("orrivale_logged_out_at"),
        ],
        tokenKey(),
      );
      expect(stored).toEqual([returned, "u1", null]);
      expect(fake.requests("GET", "/api/auth/user/u1")[0]?.headers.authorization).toBe(`Bearer ${returned}`);
    },
  );

  it("in a browser keeps the user id only, and the token leaves the address", async () => {
    fake.on("GET", "/api/auth/user/u1", { json: ada });
    const page = await context.newPage();
    await seedStorage(page, {});
    await page.goto(`${fake.origin}/__e2e/index.html?session&auth=success&user_id=u1&session_token=${token("web")}`);
    await waitForStatus(page, "authenticated");
    expect(page.url()).not.toContain("session_token");
    const stored = await page.evaluate(
      (k) => [localStorage.getItem(k), localStorage.getItem("orrivale_user_id")],
      tokenKey(),
    );
    expect(stored).toEqual([null, "u1"]);
  });
});

describe("signing out", () => {
  const removed = {
    orrivale_homepage_summary: "{}",
    "orrivale.titles-asked": "[]",
    "sb-abc-auth-token": "x",
    "draft.chat:1": "hello",
    "channel-list.u1.42": "[]",
    "channel-cache.u1.dm.c1": "{}",
    "spaces-rail.u1": "[]",
    "orrivale.general_pelloch_conversation:u1": "c9",
    "orrivale.app_access:u1": "1",
    "legacy-supabase-session": "x",
    "orrivale.onboarding.introResume": '{"name":"Ada","phone":"+15550100"}',
    "orrivale.starredCaptures": "[]",
    "orrivale.member-profile.v1:u1": "{}",
  };
  const kept = {
    "orrivale-ui": JSON.stringify({ state: { theme: "dark" }, version: 5 }),
    "orrivale.agent.keybinds.v1": "{}",
  };

  it("posts logout, clears the shell's token, wipes the person's keys and databases and keeps the preferences", async () => {
    fake
      .on("GET", "/api/auth/user/u1", { json: ada })
      .on("POST", "/api/auth/logout", { status: 204 })
      .on("GET", "/api/auth/me", { status: 401 });
    const shell = await withShell(context);
    const page = await context.newPage();
    await seedStorage(page, {
      orrivale_user_id: "u1",
      [tokenKey()]: token("out"),
      "orrivale.session:u1": JSON.stringify({ user: ada, profile: { user_id: "u1" } }),
      ...removed,
      ...kept,
    });
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "authenticated");
    await page.evaluate(async () => {
      for (const name of ["orrivale-drafts", "orrivale-apps"]) {
        await new Promise((resolve, reject) => {
          const open = indexedDB.open(name, 1);
          open.onupgradeneeded = () => open.result.createObjectStore("files");
          open.onsuccess = () => {
            open.result.close();
            resolve(null);
          };
          open.onerror = () => reject(open.error);
        });
      }
    });
    await page.evaluate(() => (window.__orr.current as { signOut(): Promise<void> }).signOut());
    await waitForStatus(page, "unauthenticated");
    await waitFor(() => shell.calls("clear_session_token").length === 2);

    expect(fake.requests("POST", "/api/auth/logout")).toHaveLength(1);
    expect(fake.requests("POST", "/api/auth/logout")[0]?.headers.authorization).toBe(`Bearer ${token("out")}`);
    expect(shell.calls("clear_session_token").map((c) => c.args)).toEqual([{ url: fake.origin }, { url: fake.origin }]);
    const left = await page.evaluate(async () => ({
      keys: Object.keys(localStorage).sort(),
      databases: (await indexedDB.databases()).map((d) => d.name),
    }));
    expect(left.databases).toEqual([]);
    // The device still greets a returning user.
    expect(left.keys).toEqual([...Object.keys(kept), "orrivale.auth.hasSignedIn", "orrivale_logged_out_at"].sort());

    // A restart after signing out does not sign in again from the shell's cookie, even when
    // that cookie outlived the sign-out.
    const survivor = token("survivor");
    shell.answer("get_session_token", () => survivor);
    fake.on("GET", "/api/auth/me", (req) =>
      req.headers.authorization === `Bearer ${survivor}` ? { json: { user_id: "u1", user: ada } } : { status: 401 },
    );
    shell.clear();
    await page.reload();
    await waitForStatus(page, "unauthenticated");
    expect(shell.calls("get_session_token")).toEqual([]);
  });
});

describe("a settings change the assistant completed", () => {
  it("reads the session again, while the reset at sign-out does not sign the user back in", async () => {
    // The service still knows the browser's cookie: its logout failed.
    fake
      .on("GET", "/api/auth/user/u1", { json: ada })
      .on("GET", "/api/auth/me", { json: { user_id: "u1", user: ada } })
      .on("POST", "/api/auth/logout", { status: 500 });
    const page = await context.newPage();
    await seedStorage(page, { orrivale_user_id: "u1" });
    await openFixture(page, fake, "?session");
    await waitForStatus(page, "authenticated");
    expect(fake.requests("GET", "/api/auth/user/u1")).toHaveLength(1);

    await page.evaluate(() =>
      (window.__orr.settings as { noteSettingsChange(tool: string, id: string): boolean }).noteSettingsChange(
        "update_profile_settings",
        "change-1",
      ),
    );
    await expect.poll(() => fake.requests("GET", "/api/auth/user/u1").length).toBe(2);

    await page.evaluate(() => (window.__orr.current as { signOut(): Promise<void> }).signOut());
    await waitForStatus(page, "unauthenticated");
    await new Promise((r) => setTimeout(r, 600));
    expect(await sessionOf(page)).toEqual({ status: "unauthenticated", userId: "", name: "" });
    expect(fake.requests("GET", "/api/auth/me")).toEqual([]);
    expect(fake.requests("GET", "/api/auth/user/u1")).toHaveLength(2);
  });
});

describe("the sign-up card", () => {
  /** Signs up on a page whose clock stands still, up to the wait for the confirmation mail. */
  async function signUpAwaitingConfirmation(page: Page) {
    await page.clock.install({ time: new Date("2026-12-26T10:00:00Z") });
    await openFixture(page, fake, "?signup");
    await page.clock.pauseAt(new Date("2026-12-26T10:01:00Z"));
    // The card asks for an invite until it has read the gate, which these tests open; a submit
    // before that answer only asks for the invite.
    await page.waitForFunction(
      () => (window.__orr.signup as { inviteRequired: boolean } | undefined)?.inviteRequired === false,
    );
    await page.evaluate(() =>
      (window.__orr.signup as { submit(n: string, e: string, p: string): Promise<void> }).submit(
        "Ada",
        "ada@example.test",
        "pw-12345",
      ),
    );
    await page.waitForSelector('[data-state="awaiting-confirm"]', { state: "attached" });
  }

  it("shows the invite-used text naming the code and forgets the code", async () => {
    fake
      .on("GET", "/api/auth/gate-status", { json: { enabled: true } })
      .on("POST", "/api/auth/access-code/preflight", { json: { ok: true } })
      .on("POST", "/api/auth/email/signup", { status: 403, json: { detail: "Invite already redeemed" } });
    const page = await context.newPage();
    await openFixture(page, fake, "?signup");
    await page.waitForFunction(() => !!window.__orr.signup);
    await page.evaluate(() =>
      (window.__orr.signup as { redeemInvite(c: string): Promise<boolean> }).redeemInvite(" ABC-123 "),
    );
    await page.waitForFunction(
      () => (window.__orr.signup as { redeemedCode: string | null }).redeemedCode === "ABC-123",
    );
    await page.evaluate(() =>
      (window.__orr.signup as { submit(n: string, e: string, p: string): Promise<void> }).submit(
        "Ada",
        "ada@example.test",
        "pw-12345",
      ),
    );
    await page.waitForFunction(() => (window.__orr.signup as { redeemedCode: string | null }).redeemedCode === null);
    expect(await page.textContent('[data-testid="signup"]')).toBe(
      "Invite code ABC-123 was already redeemed by another account. Enter a different invite to continue.",
    );
    expect(fake.requests("POST", "/api/auth/email/signup")[0]?.body).toBe(
      JSON.stringify({ email: "ada@example.test", password: "pw-12345", name: "Ada", access_code: "ABC-123" }),
    );
  });

  it("polls sign-in every 4,000 ms while awaiting confirmation and stops at 600,000 ms", async () => {
    fake
      .on("GET", "/api/auth/gate-status", { json: { enabled: false } })
      .on("POST", "/api/auth/email/signup", { json: { id: "u9", needs_verification: true } })
      .on("POST", "/api/auth/email/login", { status: 403, json: { detail: "Email not confirmed yet" } });
    const page = await context.newPage();
    let answered = 0;
    page.on("requestfinished", (r) => r.url().endsWith("/api/auth/email/login") && (answered += 1));
    const logins = () => fake.requests("POST", "/api/auth/email/login").length;
    // The page's clock stands still while an answer travels, so each step waits for the page to
    // have read the answer before the clock moves on (a tick finding a check in flight skips).
    const settle = async (n: number) => {
      await waitFor(() => logins() === n && answered === n);
      await new Promise((r) => setTimeout(r, 50));
    };
    await signUpAwaitingConfirmation(page);
    for (let n = 1; n <= 3; n += 1) {
      await page.clock.runFor(3_999);
      await settle(n - 1);
      await page.clock.runFor(1);
      await settle(n);
    }
    // Up to 600,000 ms after the sign-up, then a minute more: no check after the limit.
    await page.clock.runFor(600_000 - 12_000);
    await waitFor(() => answered === logins());
    await settle(logins());
    const atLimit = logins();
    await page.clock.runFor(60_000);
    await new Promise((r) => setTimeout(r, 200));
    expect(logins()).toBe(atLimit);
    expect(await page.getAttribute('[data-testid="signup"]', "data-state")).toBe("awaiting-confirm");
  }, 60_000);

  it.each([
    { name: "after the confirmation, before the hand-over", confirms: true },
    { name: "while awaiting the confirmation", confirms: false },
  ])("leaving the card $name stops everything it started", async ({ confirms }) => {
    fake
      .on("GET", "/api/auth/gate-status", { json: { enabled: false } })
      .on("POST", "/api/auth/email/signup", { json: { id: "u9", needs_verification: true } })
      .on(
        "POST",
        "/api/auth/email/login",
        confirms
          ? { json: { id: "u9", session_token: token("u9"), email: "ada@example.test" } }
          : { status: 403, json: { detail: "Email not confirmed yet" } },
      );
    const page = await context.newPage();
    await signUpAwaitingConfirmation(page);
    await page.clock.runFor(4_000);
    if (confirms) await page.waitForSelector('[data-state="confirmed"]', { state: "attached" });
    else await waitFor(() => fake.requests("POST", "/api/auth/email/login").length === 1);
    await page.evaluate(() => (window.__orr.unmount as () => void)());
    await page.clock.runFor(20_000);
    await new Promise((r) => setTimeout(r, 200));
    expect(fake.requests("POST", "/api/auth/email/login")).toHaveLength(1);
    expect(await page.evaluate(() => "authed" in window.__orr)).toBe(false);
  });
});
