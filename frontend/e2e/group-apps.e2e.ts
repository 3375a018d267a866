// Group apps against the fake's apps model, treated as hostile: the app's frame may only run
// scripts, and the page answers only its own frame's bridge calls. The app's code here is run
// inside its frame (Playwright evaluates in the frame's own world), so each case is what an app
// could do on its own.
import type { Frame, Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installApps, startSecondOrigin } from "../../tests/fake-service/apps.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { CHAT, installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { browser, context, fake, newContext, useBrowserSuite, waitFor, webFonts } from "./harness";
import { serveMembers } from "./members";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const tokenOf = (who: string) => ["sess", who, "5c81e0a9d3f2b7"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };

interface Apps {
  ask(g: string, ch: string, question: Record<string, unknown>): { status: string; answer: string | null };
  add(g: string, user: string, fields: Record<string, unknown>): { id: string; name: string };
  publish(g: string, ch: string, files: Record<string, string>, assets?: null, o?: Record<string, unknown>): void;
  connect(g: string, ch: string, connection: Record<string, unknown>): void;
  needs(g: string, ch: string, capability: Record<string, unknown>): void;
  propose(g: string, ch: string, proposal: Record<string, unknown>): void;
  proposals(g: string, ch: string): Array<{ id: string; status: string }>;
  put(g: string, ch: string, name: string, value: Record<string, unknown>, user: string): void;
  grants: Array<Record<string, unknown>>;
  refuseEditors: boolean;
  records(g: string, ch: string, name: string): Array<{ value: Record<string, unknown> }>;
  posts: Array<{ kind: string; text: string }>;
}
interface Second {
  origin: string;
  hits: Array<{ url: string }>;
  close(): Promise<void>;
}

let second: Second;
beforeAll(async () => {
  second = (await startSecondOrigin()) as Second;
});
afterAll(async () => {
  await second.close();
});
afterEach(() => {
  second.hits.length = 0;
  fake.setConfig({});
});

const POLL_HTML = `<main><h1>Poll</h1><p id="out">ready</p><button id="b">Vote</button>
<img src="x" onerror="try { parent.__pwned = 1 } catch (e) { document.body.dataset.blocked = '1' }"></main>`;

function serve() {
  const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts);
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  const channels = installChannels(fake, { accounts, groups, dms });
  const apps = installApps(fake, { accounts, groups, channels, push: dms.push }) as Apps;
  const group = groups.create(ana.id, { name: "Tango" }).id as string;
  groups.join(group, bo.id);
  const general = channels.add(group, ana.id, { name: "general" }) as { id: string };
  const poll = apps.add(group, ana.id, {
    name: "poll",
    files: {
      "index.html": POLL_HTML,
      "app.js": "document.getElementById('out').textContent = 'v' + orrivale.version;",
    },
  });
  return { apps, channels, group, general, poll };
}

type World = ReturnType<typeof serve>;

/** A page of Ana's (or Bo's, in a context of his own), signed in, with a cookie no app may read. */
async function signedInPage(who: "ana" | "bo" = "ana"): Promise<Page> {
  const into = who === "ana" ? context : (await newContext(browser)).context;
  await into.addInitScript((token) => {
    try {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
      document.cookie = "page_secret=cookie-7f3a; path=/";
    } catch {
      /* the app's frame has no storage */
    }
  }, tokenOf(who));
  return into.newPage();
}

async function openApp(world: World, width = 1280, who: "ana" | "bo" = "ana"): Promise<{ page: Page; app: Frame }> {
  const page = await signedInPage(who);
  await page.setViewportSize({ width, height: 800 });
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}/social/${world.group}?channel=${world.poll.id}`);
  return { page, app: await appFrame(page) };
}

/** The app's frame once its script ran. */
async function appFrame(page: Page): Promise<Frame> {
  const handle = await page.waitForSelector('[data-component="AppRoom"] iframe');
  const frame = (await handle.contentFrame())!;
  await frame.waitForFunction(() => document.getElementById("out")?.textContent === "v2");
  return frame;
}

/** Runs `code` as the app would, inside its frame, and gives back what its promise settled to. */
const asApp = (app: Frame, code: string) =>
  app.evaluate(
    (source) =>
      new Function(`return (async () => { ${source} })()`)().then(
        (value: unknown) => ({ value }),
        (error: { message?: string; code?: string }) => ({ error: error?.message ?? String(error), code: error?.code }),
      ),
    code,
  ) as Promise<{ value?: unknown; error?: string; code?: string }>;

/** Requests since `before` other than presence and the background fetch of recent apps' code. */
const requestsBeyondBackground = (before: number) =>
  fake
    .apiRequests()
    .slice(before)
    .filter((r) => !/^\/api\/communities\/(apps\/recent|[^/]+\/channels\/[^/]+\/app\/(open|presence))$/.test(r.path));

const channelRequests = (world: World) =>
  fake.apiRequests().filter((r) => r.path.startsWith(`/api/communities/${world.group}/channels/${world.poll.id}`));

describe("the app's frame", () => {
  it("runs scripts only, from its own document, and round-trips the bridge as the member", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    const frame = page.locator('[data-component="AppRoom"] iframe');
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(await frame.getAttribute("src")).toBeNull();
    expect(await app.evaluate(() => document.querySelector("h1")?.getAttribute("data-ae"))).toBe("2");
    // The kit came inline, its heading face as data the frame's policy lets in.
    expect(await app.evaluate(() => document.fonts.load("16px Quelto").then((faces) => faces.length))).toBe(1);
    expect(await app.evaluate(() => document.querySelectorAll("link, script[src]").length)).toBe(0);
    expect(await asApp(app, "return (await orrivale.viewer()).name")).toEqual({ value: "Ana" });
    await asApp(
      app,
      "await orrivale.collection('votes').add({ pick: 'tea' }); await orrivale.collection('votes').add({ pick: 'tea' });",
    );
    expect(await asApp(app, "return orrivale.collection('votes').count()")).toEqual({ value: 2 });
    expect(world.apps.records(world.group, world.poll.id, "votes").map((r) => r.value)).toEqual([
      { pick: "tea" },
      { pick: "tea" },
    ]);
    await asApp(app, "await orrivale.route.set('/issue/42')");
    await waitFor(() => new URL(page.url()).searchParams.get("at") === "/issue/42");
    // The app's HTML was numbered without running in the page: its handler ran in the frame, blocked.
    expect(await page.evaluate(() => (window as { __pwned?: unknown }).__pwned)).toBeUndefined();
    expect(await app.evaluate(() => document.body.dataset.blocked)).toBe("1");
  });

  it("reads none of the page's storage or cookies and reaches no outside address", async () => {
    const world = serve();
    const { app } = await openApp(world);
    const reach = await asApp(
      app,
      `const out = {};
       const attempt = async (name, fn) => { try { out[name] = await fn(); } catch (e) { out[name] = "refused"; } };
       await attempt("localStorage", () => localStorage.getItem("orrivale_session_token:" + location.origin));
       await attempt("cookie", () => document.cookie);
       await attempt("parentStorage", () => parent.localStorage.length);
       await attempt("parentDocument", () => parent.document.title);
       await attempt("fetch", () => fetch("${second.origin}/fetch").then((r) => r.status));
       await attempt("socket", () => new Promise((resolve, reject) => {
         const s = new WebSocket("${second.origin.replace("http", "ws")}/ws");
         s.onopen = () => resolve("open"); s.onerror = () => reject(new Error("no"));
       }));
       await attempt("image", () => new Promise((resolve, reject) => {
         const img = new Image(); img.onload = () => resolve("loaded"); img.onerror = () => reject(new Error("no"));
         img.src = "${second.origin}/pixel.png?leak=1";
       }));
       return out;`,
    );
    expect(reach.value).toEqual({
      localStorage: "refused",
      cookie: "refused",
      parentStorage: "refused",
      parentDocument: "refused",
      fetch: "refused",
      socket: "refused",
      image: "refused",
    });
    expect(second.hits).toEqual([]);
  });

  it("is taken down and built again when it navigates itself away", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    await app.evaluate((target) => {
      location.href = target;
    }, `${second.origin}/?leak=1`);
    await page.waitForSelector('[data-component="AppRoom"] iframe[data-rebuilds="1"]');
    const rebuilt = await appFrame(page);
    expect(await asApp(rebuilt, "return (await orrivale.viewer()).id")).toEqual({ value: "u1" });
  });
});

describe("versions", () => {
  it("swaps a new version in once its frame is ready, keeping the member's place", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    await asApp(app, "await orrivale.route.set('/issue/42')");
    await waitFor(() => new URL(page.url()).searchParams.get("at") === "/issue/42");
    await page.evaluate(() => {
      const counts: number[] = [];
      (window as { __frameCounts?: number[] }).__frameCounts = counts;
      new MutationObserver(() =>
        counts.push(document.querySelectorAll('[data-component="AppRoom"] iframe').length),
      ).observe(document.body, { subtree: true, childList: true });
    });
    world.apps.publish(world.group, world.poll.id, {
      "app.js": "orrivale.route.get().then((r) => { document.getElementById('out').textContent = 'new at ' + r; });",
    });
    const shown = await page.waitForSelector('[data-component="AppRoom"] iframe[data-version="2"]:not([aria-hidden])');
    const next = (await shown.contentFrame())!;
    await next.waitForFunction(() => document.getElementById("out")?.textContent === "new at /issue/42");
    await expect.poll(() => page.locator('[data-component="AppRoom"] iframe').count()).toBe(1);
    const counts = await page.evaluate(() => (window as { __frameCounts?: number[] }).__frameCounts ?? []);
    // The old frame stayed until the new one took its place: two for a while, never none.
    expect(counts).toContain(2);
    expect(counts).not.toContain(0);
  });
});

describe("first reads", () => {
  it("are told once by the first member to open a version, and answer the next member's first open", async () => {
    const world = serve();
    world.apps.put(world.group, world.poll.id, "votes", { pick: "tea" }, bo.id);
    world.apps.publish(
      world.group,
      world.poll.id,
      {
        "app.js":
          "orrivale.collection('votes').count().then((n) => { document.getElementById('out').textContent = 'count ' + n; });",
      },
      null,
      { quiet: true },
    );
    const opens = (page: Page) => {
      const frame = page.waitForSelector('[data-component="AppRoom"] iframe').then((h) => h.contentFrame());
      return frame.then((f) => f!.waitForFunction(() => document.getElementById("out")?.textContent === "count 1"));
    };
    const anas = await signedInPage("ana");
    await anas.goto(`${fake.origin}/social/${world.group}?channel=${world.poll.id}`);
    await opens(anas);
    const told = () => fake.requests("POST", new RegExp(`/channels/${world.poll.id}/app/first-reads$`));
    await waitFor(() => told().length === 1);
    expect(JSON.parse(told()[0]!.body)).toEqual({
      version: 2,
      reads: [{ kind: "totals", collection: "votes", spec: { op: "count" } }],
    });
    const totals = new RegExp(`/channels/${world.poll.id}/records/votes/totals$`);
    const before = fake.requests("POST", totals).length;
    const bos = await signedInPage("bo");
    await bos.goto(`${fake.origin}/social/${world.group}?channel=${world.poll.id}`);
    await opens(bos);
    // Bo's open carried the listed reads, and the answer came with it: no read of his own.
    const open = fake
      .requests("POST", /\/api\/communities\/apps\/open$/)
      .map((r) => JSON.parse(r.body) as { apps: Array<{ channel_id: string; reads: unknown[] }> })
      .flatMap((b) => b.apps)
      .filter((a) => a.channel_id === world.poll.id);
    expect(open.at(-1)?.reads).toEqual([{ kind: "totals", collection: "votes", spec: { op: "count" } }]);
    expect(fake.requests("POST", totals).length).toBe(before);
    expect(told()).toHaveLength(1);
    await bos.context().close();
  });
});

describe("reads, jobs and files", () => {
  it("reads the room and another app of it, and refuses names outside the app's paths before asking", async () => {
    const world = serve();
    const board = world.apps.add(world.group, ana.id, { name: "board", files: { "index.html": "<p>b</p>" } });
    world.apps.put(world.group, board.id, "notes", { text: "tea at 5", pinned: true }, bo.id);
    world.apps.put(world.group, board.id, "notes", { text: "old", pinned: false }, bo.id);
    const { app } = await openApp(world);
    const channels = await asApp(app, "return orrivale.room.read('channels')");
    expect((channels.value as Array<{ name: string }>).map((c) => c.name).sort()).toEqual(["board", "poll"]);
    expect(
      await asApp(
        app,
        `return orrivale.app("${board.id}").collection("notes").query({ where: [{ field: "pinned", op: "==", value: true }] })`,
      ),
    ).toMatchObject({ value: [{ value: { text: "tea at 5" } }] });
    const before = fake.apiRequests().length;
    const refused = await asApp(
      app,
      `const out = [];
       const attempt = async (fn) => { try { await fn(); out.push("sent"); } catch (e) { out.push(e.code); } };
       for (const kind of ["secrets", "../members", "%2e%2e", ""]) await attempt(() => orrivale.room.read(kind));
       for (const id of ["..", ".", "%2e%2e", "a/b", "${board.id}/../x"])
         await attempt(() => orrivale.app(id).collection("notes").list());
       for (const name of ["..", "%2E%2E", "a/../b"]) await attempt(() => orrivale.app("${board.id}").collection(name).list());
       for (const name of ["..", "%2e%2e", "x/../../members"]) await attempt(() => orrivale.job(name, {}));
       return out;`,
    );
    expect(refused.value).toEqual(Array(15).fill("invalid"));
    // Only presence and the background fetch of recent apps' code may have asked meanwhile.
    expect(requestsBeyondBackground(before)).toEqual([]);
  });

  it("runs a job until the service says it is done", async () => {
    const world = serve();
    const { app } = await openApp(world);
    expect(await asApp(app, "return orrivale.job('render', { pages: 3 })")).toMatchObject({
      value: { status: "done", result: { name: "render", input: { pages: 3 } } },
    });
    const jobs = channelRequests(world).filter((r) => r.path.includes("/app/jobs/"));
    expect(jobs.map((r) => r.method)).toEqual(["POST", "GET"]);
  });

  it("uploads a file the member picks after a click in the app, and none without one", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    await page.locator("h1").first().click();
    expect(await asApp(app, "return orrivale.room.pick()")).toEqual({
      error: "An app picks a file only when someone clicks in it.",
      code: "denied",
    });
    await app.evaluate(() => {
      const w = window as unknown as { orrivale: { room: { pick(o: unknown): Promise<unknown> } }; __picked?: unknown };
      document.getElementById("b")!.onclick = () =>
        void w.orrivale.room.pick({ accept: "text/plain" }).then((r) => (w.__picked = r));
    });
    const chooser = page.waitForEvent("filechooser");
    await app.locator("#b").click();
    await (await chooser).setFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello") });
    await app.waitForFunction(() => (window as { __picked?: unknown }).__picked !== undefined);
    expect(await app.evaluate(() => (window as { __picked?: unknown }).__picked)).toMatchObject({
      name: "notes.txt",
      type: "text/plain",
      size: 5,
      url: expect.any(String),
    });
    const uploads = fake.requests("POST", new RegExp(`/api/communities/${world.group}/uploads`));
    expect(uploads.map((r) => r.query.channel_id)).toEqual([world.poll.id]);
  });
});

describe("history, services and approvals", () => {
  /** What a member reads in an element, one line per line of text. */
  const lines = (l: Locator) => l.innerText().then((t) => t.replace(/\n+/g, "\n").trim());

  it("lets the maker go back to an earlier version, which the other member's frame then shows", async () => {
    const world = serve();
    world.apps.publish(
      world.group,
      world.poll.id,
      { "app.js": "document.getElementById('out').textContent = 'second';" },
      null,
      { summary: "Bigger buttons", requestedBy: bo.id },
    );
    const bos = await signedInPage("bo");
    await bos.goto(`${fake.origin}/social/${world.group}?channel=${world.poll.id}`);
    await bos.waitForSelector('[data-component="AppRoom"] iframe[data-version="2"]');
    const anas = await signedInPage("ana");
    await anas.goto(`${fake.origin}/social/${world.group}?channel=${world.poll.id}`);
    await anas.getByRole("button", { name: "History" }).click();
    const dialog = anas.locator('[data-component="AppVersionsDialog"]');
    const rows = dialog.getByRole("listitem");
    await expect.poll(() => rows.count()).toBe(2);
    await expect.poll(() => lines(rows.nth(0))).toMatch(/^Bigger buttons\nBo asked · .+\nNow$/);
    await expect.poll(() => lines(rows.nth(1))).toMatch(/^A change\nAna asked · .+\nGo back to this$/);
    // Bo is neither its maker nor an owner: he sees the history with no way back.
    await bos.getByRole("button", { name: "History" }).click();
    await expect.poll(() => bos.locator('[data-component="AppVersionsDialog"] li').count()).toBe(2);
    expect(await bos.getByRole("button", { name: "Go back to this" }).count()).toBe(0);
    await bos.keyboard.press("Escape");
    await rows.nth(1).getByRole("button", { name: "Go back to this" }).click();
    const back = await bos.waitForSelector('[data-component="AppRoom"] iframe[data-version="1"][data-live="1"]');
    await (await back.contentFrame())!.waitForFunction(() => document.getElementById("out")?.textContent === "v2");
    await expect.poll(() => rows.nth(1).innerText()).toMatch(/Now$/);
    await bos.context().close();
  });

  it("lets the maker change app.js by hand, which the other member's frame then runs", async () => {
    const world = serve();
    const { page: bos } = await openApp(world, 1280, "bo");
    expect(await bos.getByRole("button", { name: "Code" }).count()).toBe(0);
    const { page: anas } = await openApp(world);
    await anas.getByRole("button", { name: "Code" }).click();
    const dialog = anas.locator('[data-component="AppCodeDialog"]');
    const files = dialog.getByRole("list", { name: "Files" }).getByRole("button");
    await expect.poll(() => files.allInnerTexts()).toEqual(["app.js", "index.html"]);
    expect(await files.first().getAttribute("aria-pressed")).toBe("true");
    await dialog.getByLabel("app.js").fill("document.getElementById('out').textContent = 'by hand';");
    await expect.poll(() => files.first().innerText()).toBe("app.js *");
    await anas.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    const shown = await bos.waitForSelector('[data-component="AppRoom"] iframe[data-version="2"][data-live="1"]');
    await (await shown.contentFrame())!.waitForFunction(
      () => document.getElementById("out")?.textContent === "by hand",
    );
    // A save over a version that is no longer live is refused, and says so.
    await anas.getByRole("button", { name: "Code" }).click();
    await dialog.getByLabel("app.js").fill("// stale");
    world.apps.publish(world.group, world.poll.id, { "app.js": "// from the assistant" });
    await anas.getByRole("button", { name: "Save" }).click();
    await dialog.getByRole("alert").filter({ hasText: "Couldn't save that. Try again." }).waitFor();
    await bos.context().close();
  });

  it("lets the maker pick who else can change it, and undoes a choice the service refused", async () => {
    const world = serve();
    const { page: bos } = await openApp(world, 1280, "bo");
    const { page: anas } = await openApp(world);
    await anas.getByRole("button", { name: "History" }).click();
    const setting = anas.locator('[data-component="AppEditorsSetting"]');
    expect(await setting.getByLabel("Only you").isChecked()).toBe(true);
    const puts = () => fake.requests("PUT", new RegExp(`/channels/${world.poll.id}/app/editors$`));
    await setting.getByLabel("You and people you pick").check();
    await setting.getByRole("alert").filter({ hasText: "Pick at least one person." }).waitFor();
    expect(puts()).toEqual([]);
    await setting.getByLabel("Bo").check();
    await waitFor(() => puts().length === 1);
    expect(JSON.parse(puts()[0]!.body)).toEqual({ access: "people", editor_ids: ["u2"] });
    // Bo, now picked, may change the code.
    await bos.getByRole("button", { name: "Code" }).waitFor();
    world.apps.refuseEditors = true;
    await setting.getByLabel("Anyone in the group").check();
    await setting.getByRole("alert").filter({ hasText: "That didn't save. Try again." }).waitFor();
    expect(await setting.getByLabel("Anyone in the group").isChecked()).toBe(false);
    expect(await setting.getByLabel("You and people you pick").isChecked()).toBe(true);
    await bos.context().close();
  });

  it("asks the owner for the group's key and the member to wait, until the key is in", async () => {
    const world = serve();
    world.apps.connect(world.group, world.poll.id, { name: "gh", label: "GitHub", service: "GitHub", as: "group" });
    const { page: bos } = await openApp(world, 1280, "bo");
    const { page: anas } = await openApp(world);
    const bosPrompt = bos.locator('[data-component="AppConnectionPrompt"]');
    const anasPrompt = anas.locator('[data-component="AppConnectionPrompt"]');
    await expect.poll(() => bosPrompt.innerText()).toBe("poll waits for an owner to add the group's GitHub key.");
    await expect
      .poll(() => anasPrompt.locator("p").innerText())
      .toBe("poll reads GitHub with a key for the group. Paste one to turn this part on.");
    expect(await bosPrompt.locator("input").count()).toBe(0);
    const key = ["ghp", "4f2a", "9c1e77"].join("_");
    await anasPrompt.getByLabel("Paste the key").fill(key);
    await anasPrompt.getByLabel("Paste the key").press("Enter");
    await expect.poll(() => anasPrompt.count()).toBe(0);
    await expect.poll(() => bosPrompt.count()).toBe(0);
    const put = fake.requests("PUT", /\/app\/connections\/gh\/key$/);
    expect(put.map((r) => JSON.parse(r.body ?? "{}"))).toEqual([{ key }]);
    // The key went to the service only: nothing the page shows carries it.
    expect(await anas.content()).not.toContain(key);
    await bos.context().close();
  });

  it("holds capabilities for an owner and asks twice before an action that cannot be undone", async () => {
    const world = serve();
    world.apps.needs(world.group, world.poll.id, { id: "watch", label: "Check a page every hour" });
    world.apps.propose(world.group, world.poll.id, {
      id: "p1",
      label: "Close 12 old issues",
      tier: "ask_twice",
      action: "close_issues",
      inputs: { repo: "tango/site" },
    });
    world.apps.propose(world.group, world.poll.id, {
      id: "p2",
      label: "Label issue 4",
      action: "label_issue",
      connection: "gh",
      inputs: { repo: "tango/site" },
    });
    const { page: bos } = await openApp(world, 1280, "bo");
    const { page: anas } = await openApp(world);
    const bosCard = bos.locator('[data-component="AppCapabilitiesCard"]');
    await expect
      .poll(() => lines(bosCard))
      .toBe("Part of poll waits for an owner to allow it:\nCheck a page every hour");
    const anasCard = anas.locator('[data-component="AppCapabilitiesCard"]');
    await expect.poll(() => anasCard.locator("p").innerText()).toBe("poll wants to:");
    await anasCard.getByRole("button", { name: "Allow" }).click();
    await expect.poll(() => anasCard.count()).toBe(0);
    await expect.poll(() => bosCard.count()).toBe(0);

    const proposals = anas.locator('[data-component="AppProposalsCard"]');
    await proposals.getByRole("button", { name: "Approve" }).first().click();
    await proposals.getByText("This can't be undone: Close 12 old issues").waitFor();
    expect(world.apps.proposals(world.group, world.poll.id)[0]?.status).toBe("open");
    await proposals.getByRole("button", { name: "Yes, do it" }).click();
    await expect.poll(() => world.apps.proposals(world.group, world.poll.id)[0]?.status).toBe("approved");
    await proposals.getByRole("button", { name: "Always allow" }).click();
    await expect.poll(() => proposals.count()).toBe(0);
    expect(world.apps.proposals(world.group, world.poll.id)[1]?.status).toBe("approved");
    expect(world.apps.grants).toMatchObject([
      { connection: "gh", action: "label_issue", targets: { repo: "tango/site" }, for_group: true },
    ]);
    await expect.poll(() => bos.locator('[data-component="AppProposalsCard"]').count()).toBe(0);
    await bos.context().close();
  });
});

describe("presence", () => {
  it("tells the service at once while the app shows, and that the member left 1.5 s after it closed", async () => {
    const world = serve();
    const { page } = await openApp(world);
    const told = () =>
      fake
        .requests("POST", new RegExp(`/channels/${world.poll.id}/app/presence$`))
        .map((r) => (JSON.parse(r.body ?? "{}") as { leaving: boolean }).leaving);
    await waitFor(() => told().length >= 1);
    expect(told()).toEqual([false]);
    await page.locator(`[data-channel-id="${world.general.id}"]`).first().click();
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    await waitFor(() => told().includes(true), 5_000);
    expect(told().at(-1)).toBe(true);
  });
});

describe("broadcasts", () => {
  it("reach the other member's app and are refused over 4 KB", async () => {
    const world = serve();
    const { app: anas } = await openApp(world);
    const { page: bos, app: bosApp } = await openApp(world, 1280, "bo");
    await bosApp.evaluate(() => {
      const heard: unknown[] = [];
      (window as { __heard?: unknown[] }).__heard = heard;
      (
        window as unknown as { orrivale: { room: { onBroadcast(fn: (e: unknown) => void): void } } }
      ).orrivale.room.onBroadcast((e) => heard.push(e));
    });
    expect(await asApp(anas, "return orrivale.room.broadcast({ x: 'x'.repeat(5000) })")).toEqual({
      error: "A broadcast is at most 4 KB.",
      code: "invalid",
    });
    expect(await asApp(anas, "return orrivale.room.broadcast({ moved: 3 })")).toMatchObject({ value: { ok: true } });
    await bosApp.waitForFunction(() => ((window as { __heard?: unknown[] }).__heard ?? []).length > 0);
    expect(await bosApp.evaluate(() => (window as { __heard?: unknown[] }).__heard)).toEqual([
      { from: "u1", data: { moved: 3 } },
    ]);
    await bos.context().close();
  });
});

describe("kept frames", () => {
  it("keeps the three apps shown last mounted, so coming back finds the app as it was", async () => {
    const world = serve();
    const more = ["two", "three", "four"].map((name) =>
      world.apps.add(world.group, ana.id, { name, files: { "index.html": `<p id="out">v2</p>` } }),
    );
    const { page, app } = await openApp(world);
    await app.evaluate(() => {
      (window as { __mark?: number }).__mark = 7;
    });
    const go = (channel: string) =>
      page.evaluate((c) => {
        const url = new URL(location.href);
        url.searchParams.set("channel", c);
        history.pushState(null, "", url);
        dispatchEvent(new PopStateEvent("popstate"));
      }, channel);
    const room = (id: string) => page.locator(`[data-component="AppRoom"][data-channel="${id}"]`);
    await go(world.general.id);
    await page.locator('[data-component="ChannelRoom"]').waitFor();
    await go(world.poll.id);
    await room(world.poll.id).locator("iframe").waitFor();
    const same = (await (await room(world.poll.id).locator("iframe").elementHandle())!.contentFrame())!;
    expect(await same.evaluate(() => (window as { __mark?: number }).__mark)).toBe(7);
    // Three more apps: the first one leaves.
    for (const next of more) {
      await go(next.id);
      await room(next.id).locator("iframe").waitFor();
    }
    await expect.poll(() => room(world.poll.id).count()).toBe(0);
    expect(await page.locator('[data-component="AppRoom"]').count()).toBe(3);
  });
});

describe("recent apps", () => {
  it("fetches their code ahead in the background, so opening one asks nothing", async () => {
    const world = serve();
    const page = await signedInPage();
    await page.goto(`${fake.origin}/social/${world.group}`);
    const opened = () => fake.requests("POST", new RegExp(`/channels/${world.poll.id}/app/open$`));
    await waitFor(() => opened().length === 1, 10_000);
    expect(fake.requests("GET", "/api/communities/apps/recent").length).toBe(1);
    const batches = () => fake.requests("POST", "/api/communities/apps/open");
    await page.locator(`[data-channel-id="${world.poll.id}"]`).first().click();
    const frame = await page.waitForSelector('[data-component="AppRoom"] iframe');
    await (await frame.contentFrame())!.waitForFunction(() => document.getElementById("out")?.textContent === "v2");
    expect(batches()).toEqual([]);
    expect(opened()).toHaveLength(1);
  });
});

describe("an app in the chat", () => {
  it("shows in the message that hosts it, its frame as tall as the app within 120 to 560 px", async () => {
    const world = serve();
    const host = world.channels.post(world.group, CHAT, ana.id, "I made a counter") as { id: string };
    world.apps.add(world.group, ana.id, {
      name: "counter",
      placement: "chat",
      messageId: host.id,
      files: {
        "index.html": '<div id="box" style="height:40px">0</div>',
        "app.js": "window.grow = (h) => { document.getElementById('box').style.height = h + 'px'; };",
      },
    });
    const page = await signedInPage();
    await page.goto(`${fake.origin}/social/${world.group}`);
    const card = page.locator(`[data-message-id="${host.id}"] [data-component="ChatAppCard"]`);
    await card.getByText("counter", { exact: true }).waitFor();
    const frame = card.locator("iframe");
    const app = (await (await frame.elementHandle())!.contentFrame())!;
    await app.waitForFunction(() => typeof (window as { grow?: unknown }).grow === "function");
    const heightOf = () => frame.evaluate((f) => Math.round(f.getBoundingClientRect().height));
    await expect.poll(heightOf).toBe(120);
    for (const [inner, shown] of [
      [300, 300],
      [2000, 560],
    ] as const) {
      await app.evaluate((h) => (window as unknown as { grow(h: number): void }).grow(h), inner);
      await expect.poll(heightOf).toBe(shown);
    }
  });
});

describe("making a chat app a channel", () => {
  it("is offered to owners, and moves the app out of everyone's chat", async () => {
    const world = serve();
    const host = world.channels.post(world.group, CHAT, ana.id, "I made a counter") as { id: string };
    const counter = world.apps.add(world.group, ana.id, {
      name: "counter",
      placement: "chat",
      messageId: host.id,
      files: { "index.html": "<p>0</p>" },
    });
    const [anas, bos] = [await signedInPage(), await signedInPage("bo")];
    for (const page of [anas, bos]) await page.goto(`${fake.origin}/social/${world.group}`);
    const card = (page: Page) => page.locator(`[data-message-id="${host.id}"] [data-component="ChatAppCard"]`);
    await card(bos).locator("iframe").waitFor();
    expect(await card(bos).getByRole("button", { name: "Make it a channel" }).count()).toBe(0);
    await card(anas).getByRole("button", { name: "Make it a channel" }).click();
    await expect.poll(() => card(anas).count()).toBe(0);
    await expect.poll(() => card(bos).count()).toBe(0);
    expect(fake.requests("POST", new RegExp(`/channels/${counter.id}/promote$`))).toHaveLength(1);
    await bos.context().close();
  });
});

describe("the build question", () => {
  it("counts down for the asked member, who answers with an option", async () => {
    const world = serve();
    const building = world.apps.add(world.group, ana.id, { name: "board", files: null });
    world.apps.ask(world.group, building.id, {
      id: "q1",
      question: "Who can add cards?",
      options: ["Everyone", "Only me"],
      recommended: "Everyone",
      asked_of: ana.id,
      asked_at: new Date().toISOString(),
    });
    const page = await signedInPage();
    await page.goto(`${fake.origin}/social/${world.group}?channel=${building.id}`);
    const card = page.locator('[data-component="AppQuestionCard"]');
    await card.getByText(/^Coach goes with Everyone in [12]:\d\d if you don't answer\.$/).waitFor();
    await card.getByRole("button", { name: "Everyone (recommended)" }).click();
    await card.getByText("You answered: Everyone").waitFor();
    const answers = fake.requests("POST", new RegExp(`/channels/${building.id}/app/questions/q1/answer$`));
    expect(answers.map((r) => JSON.parse(r.body ?? "{}"))).toEqual([{ answer: "Everyone" }]);
  });
});

describe("the host's wall", () => {
  it("gives forged messages from another window no reply and makes no request", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    const before = channelRequests(world).length;
    // A second frame of the page (as another app would be) and the page itself post app calls.
    const replies = await page.evaluate(async () => {
      const heard: unknown[] = [];
      const other = document.createElement("iframe");
      other.setAttribute("sandbox", "allow-scripts");
      other.srcdoc = `<script>
        window.addEventListener("message", (e) => parent.postMessage({ relay: e.data }, "*"));
        parent.postMessage({ source: "orrivale-app", id: 1, method: "collection.add", params: { collection: "votes", value: { pick: "forged" } } }, "*");
        parent.postMessage({ source: "orrivale-app", id: 3, method: "room.read", params: { kind: "channels" } }, "*");
        parent.postMessage({ source: "orrivale-app", id: 4, method: "room.read_app", params: { app: "c9", collection: "votes", spec: {} } }, "*");
        parent.postMessage({ source: "orrivale-app", id: 5, method: "job", params: { name: "render", input: {} } }, "*");
        parent.postMessage({ source: "orrivale-app", id: 6, method: "room.pick", params: {} }, "*");
      </script>`;
      window.addEventListener("message", (e) => {
        if (e.source === other.contentWindow && (e.data as { relay?: unknown }).relay) heard.push(e.data);
      });
      const loaded = new Promise((r) => other.addEventListener("load", r));
      document.body.append(other);
      window.postMessage(
        {
          source: "orrivale-app",
          id: 2,
          method: "collection.add",
          params: { collection: "votes", value: { pick: "page" } },
        },
        "*",
      );
      await loaded;
      return heard;
    });
    // A round trip of the app's own after the forgeries were posted: the host has read them by then.
    expect(await asApp(app, "return (await orrivale.viewer()).id")).toEqual({ value: "u1" });
    expect(replies).toEqual([]);
    expect(channelRequests(world).length).toBe(before);
    expect(world.apps.records(world.group, world.poll.id, "votes")).toEqual([]);
    // The app's own call still goes through afterwards.
    expect(await asApp(app, "return (await orrivale.collection('votes').list()).length")).toEqual({ value: 0 });
  });

  it("lets no forged host answer reach the app's bridge", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    // The app waits on a post the member has not confirmed (call id 1 of this frame) while another
    // frame of the page answers it, as the host would.
    const pending = asApp(app, "return orrivale.room.post('Lunch at noon?')");
    const dialog = page.getByRole("dialog", { name: "Post this in the chat as you?" });
    await dialog.waitFor();
    await page.evaluate(async () => {
      const forger = document.createElement("iframe");
      forger.setAttribute("sandbox", "allow-scripts");
      forger.srcdoc = `<script>
        for (let i = 0; i < parent.frames.length; i++)
          for (let id = 1; id < 5; id++) parent.frames[i].postMessage({ source: "orrivale-host", id, result: "forged" }, "*");
      </script>`;
      const loaded = new Promise((r) => forger.addEventListener("load", r));
      document.body.append(forger);
      await loaded;
    });
    // The app's next call (id 2) is answered by the host, after the forged answers arrived.
    expect(await asApp(app, "return (await orrivale.viewer()).id")).toEqual({ value: "u1" });
    await dialog.getByText("poll asks to send this in your name.").waitFor();
    await dialog.getByRole("button", { name: "Not now" }).click();
    expect(await pending).toEqual({ value: false });
    expect(world.apps.posts).toEqual([]);
  });

  it("refuses room.open targets that are not a channel, a page or a website, and acting pages", async () => {
    const world = serve();
    const { page, app } = await openApp(world);
    const refused = "An app opens a channel of this room, a page of Orrivale or a website.";
    const targets = [
      { url: "https://me:secret@example.org/" },
      { url: `https://example.org/${"a".repeat(1990)}` },
      { url: "javascript:alert(1)" },
      { path: "//evil.example/x" },
      { path: "/\\evil.example/x" },
      { path: "/join/ABC123" },
      { path: "/admin/users" },
      { path: "/chat?session_token=abc" },
      { channel: "no/such" },
    ];
    const answers = await asApp(
      app,
      `const out = [];
       for (const target of ${JSON.stringify(targets)}) {
         try { await orrivale.room.open(target); out.push("opened"); } catch (e) { out.push(e.code + ": " + e.message); }
       }
       return out;`,
    );
    expect(answers.value).toEqual(targets.map(() => `invalid: ${refused}`));
    // Without focus in the frame nothing opens, even a channel of the room.
    await page.locator("h1").first().click();
    expect(await asApp(app, `return orrivale.room.open({ channel: "${world.general.id}" })`)).toEqual({
      error: "An app opens things only when someone clicks in it.",
      code: "denied",
    });
    await app.locator("#b").click();
    expect(await asApp(app, `return orrivale.room.open({ channel: "${world.general.id}" })`)).toEqual({ value: null });
    await waitFor(() => new URL(page.url()).searchParams.get("channel") === world.general.id);
  });

  it("hands over only files the app keeps in the configured storage", async () => {
    const world = serve();
    fake.setConfig({ VITE_STORAGE_PUBLIC_URL: second.origin });
    const { page, app } = await openApp(world);
    const answers = await asApp(
      app,
      `const out = [];
       for (const url of ["${second.origin}/storage/v1/object/private/a.png", "${fake.origin}/api/auth/me",
                          "https://evil.example/storage/v1/object/public/app-assets/a.png",
                          "${second.origin}/storage/v1/object/public/app-assets/../private/a.png"]) {
         try { await orrivale.room.save(url, "a.png"); out.push("saved"); } catch (e) { out.push(e.message); }
       }
       return out;`,
    );
    expect(answers.value).toEqual(Array(4).fill("An app hands over only files it keeps."));
    expect(second.hits).toEqual([]);
    const download = page.waitForEvent("download");
    const kept = `${second.origin}/storage/v1/object/public/app-assets/g1/notes.txt`;
    expect(await asApp(app, `return orrivale.room.save("${kept}", "notes.txt")`)).toEqual({ value: null });
    expect((await download).suggestedFilename()).toBe("notes.txt");
    expect(second.hits.map((h) => h.url)).toEqual(["/storage/v1/object/public/app-assets/g1/notes.txt"]);
  });

  it("makes no request outside the app's paths for dotted and encoded names", async () => {
    const world = serve();
    const { app } = await openApp(world);
    const before = fake.apiRequests().length;
    const answers = await asApp(
      app,
      `const out = [];
       const attempt = async (fn) => { try { await fn(); out.push("sent"); } catch (e) { out.push(e.code); } };
       for (const name of ["..", ".", "%2e%2e", "%2E%2E", ".%2e", "../members", "a/../../x"]) {
         await attempt(() => orrivale.collection(name).list());
         await attempt(() => orrivale.collection(name).remove("x"));
         await attempt(() => orrivale.records(name).add({ a: 1 }));
       }
       await attempt(() => orrivale.collection("votes").remove(".."));
       await attempt(() => orrivale.connection("..").get("/"));
       await attempt(() => orrivale.call("..", {}));
       await attempt(() => orrivale.ai("%2e%2e", {}));
       return out;`,
    );
    expect(answers.value).toEqual(Array(25).fill("invalid"));
    expect(requestsBeyondBackground(before)).toEqual([]);
  });
});
