// The bookmarks screen and composer in Chromium against the fake service's bookmark model: what a
// save sends and what the screen then shows, a pasted picture uploaded as multipart and redrawn
// once the service says it is processed, collections, search, delete, and service text that
// carries markup staying inert.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts, withShell } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installCaptures } from "../../tests/fake-service/captures.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "bookmarks", "71c0a9"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Model {
  created: Array<{ id: string; body?: Record<string, unknown>; media?: boolean }>;
  uploads: Array<{ filename: string; type: string; size: number }>;
  seed(fields: Record<string, unknown>): string;
  get(id: string): Record<string, unknown> | undefined;
  all(): Array<Record<string, unknown>>;
  process(id: string, changes: Record<string, unknown>, analyses?: unknown[]): void;
  queueXImports(list: Array<Record<string, unknown>>): void;
  groups: Array<Record<string, unknown>>;
  events: { streams: unknown[] };
}

let page: Page;
let model: Model;

async function openAt(path: string, options: { integrations?: unknown[]; width?: number } = {}) {
  fake.signIn({ token: TOKEN, user: USER });
  model = installCaptures(fake, { integrations: options.integrations ?? [] }) as Model;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width: options.width ?? 1280, height: 860 });
  return async () => {
    await page.goto(`${fake.origin}${path}`);
    await page.locator('[data-component="CapturesHome"], [data-component="Captures"] [role="alert"]').first().waitFor();
  };
}

const composer = () => page.locator('[data-component="CaptureCreateDialog"]');
const saveButton = () => composer().getByRole("button", { name: "Bookmark" });

beforeEach(() => {
  fake.reset();
});

describe("saving a bookmark from the composer", () => {
  it("turns a note that is only an address into a link bookmark and opens it", async () => {
    const go = await openAt("/captures");
    await go();
    await page.locator("body").click();
    await page.keyboard.press("Control+Shift+K");
    await expect.poll(() => page.getByRole("dialog", { name: "Bookmark insight" }).count()).toBe(1);
    await composer().getByRole("textbox", { name: "Note" }).fill("https://example.org/espresso");
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => model.created.length).toBe(1);
    expect(model.created[0]!.body).toEqual({
      content: null,
      content_type: "link",
      image_url: null,
      url: "https://example.org/espresso",
      conversation_id: null,
      waypoints: [],
    });
    await page.waitForURL(`**/captures/${model.created[0]!.id}`);
    await page.locator('[data-component="CaptureDetailPane"]').waitFor();
    expect(await page.getByText("Bookmark saved").count()).toBe(1);
    expect(await page.locator('[data-component="CaptureDetailPane"] a[data-part="link"]').getAttribute("href")).toBe(
      "https://example.org/espresso",
    );
  });

  it("refuses a host without a dot and saves a bare host with https in front", async () => {
    const go = await openAt("/captures");
    await go();
    await page.getByRole("button", { name: "Save a link" }).click();
    const link = composer().getByRole("textbox", { name: "Link" });
    await link.fill("example");
    expect(await saveButton().isDisabled()).toBe(true);
    await link.fill("javascript:alert(1)");
    expect(await saveButton().isDisabled()).toBe(true);
    await link.fill("example.org/x");
    await link.press("Enter");
    await expect.poll(() => model.created.length).toBe(1);
    expect(model.created[0]!.body).toMatchObject({ url: "https://example.org/x", content_type: "link" });
  });

  it("keeps the dialog and says so when the service refuses the save", async () => {
    const go = await openAt("/captures");
    await go();
    fake.on("POST", "/api/captures/", { status: 500, body: "down" });
    await page.getByRole("button", { name: "Write a note" }).click();
    await composer().getByRole("textbox", { name: "Note" }).fill("keep me");
    await saveButton().click();
    await composer().getByRole("alert").waitFor();
    expect(await composer().getByRole("alert").textContent()).toBe("Failed to save bookmark.");
    expect(await composer().getByRole("textbox", { name: "Note" }).inputValue()).toBe("keep me");
  });
});

/** Pastes a small PNG with the focus where it is now. */
async function pastePicture() {
  await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 4;
    canvas.height = 4;
    const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
    const data = new DataTransfer();
    data.items.add(new File([blob], "harbour.png", { type: "image/png" }));
    const target = document.activeElement ?? document.body;
    target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
}

describe("a pasted picture", () => {
  it("does not open the composer while typing in a field", async () => {
    const go = await openAt("/captures");
    await go();
    const search = page.getByRole("combobox", { name: "Search your bookmarks" });
    await search.focus();
    await pastePicture();
    // Two frames later, whatever the paste opened would be on screen.
    const afterTwoFrames = () =>
      page.evaluate(
        () =>
          new Promise<number>((done) =>
            requestAnimationFrame(() =>
              requestAnimationFrame(() => done(document.querySelectorAll('[role="dialog"]').length)),
            ),
          ),
      );
    expect(await afterTwoFrames()).toBe(0);
    await search.blur();
    await pastePicture();
    await page.getByRole("dialog", { name: "Add an image" }).waitFor();
  });

  it("uploads as multipart, becomes an image bookmark, and shows what the service made of it once processed", async () => {
    const go = await openAt("/captures");
    await go();
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await pastePicture();
    await page.getByRole("dialog", { name: "Add an image" }).waitFor();
    await saveButton().click();
    await expect.poll(() => model.created.length).toBe(1);
    expect(model.uploads).toEqual([{ filename: "harbour.png", type: "image/png", size: expect.any(Number) }]);
    const { id, body } = model.created[0]!;
    expect(body).toMatchObject({ content_type: "image", content: null, url: null });
    expect(String(body!.image_url)).toContain("/api/captures/files/");
    const pane = page.locator('[data-component="CaptureDetailPane"]');
    await pane.locator('img[data-part="image"]').waitFor();
    expect(await pane.locator("h2").textContent()).toBe("Bookmark");

    model.process(id, { title: "Harbour at dawn" });
    await expect.poll(() => pane.locator("h2").textContent()).toBe("Harbour at dawn");
    expect(fake.requests("GET", `/api/captures/${id}`)).toHaveLength(1);
  });
});

describe("a voice note", () => {
  /** A microphone that hears a steady tone, or one the user refused. */
  const microphone = (refused: boolean) =>
    context.addInitScript((refuse) => {
      navigator.mediaDevices.getUserMedia = async () => {
        if (refuse) throw new DOMException("denied", "NotAllowedError");
        const audio = new AudioContext();
        const tone = audio.createOscillator();
        const out = audio.createMediaStreamDestination();
        tone.connect(out);
        tone.start();
        return out.stream;
      };
    }, refused);

  it("records from the moment it opens, and Stop hands the take to the composer, which uploads it", async () => {
    await microphone(false);
    const go = await openAt("/captures");
    await go();
    await page.getByRole("button", { name: "Record a voice note" }).click();
    const bar = page.locator('[data-component="VoiceRecorderBar"]');
    await bar.getByText("Recording 0:01").waitFor();
    await bar.getByRole("button", { name: "Stop" }).click();
    const dialog = composer();
    await dialog.waitFor();
    await saveButton().click();
    await expect.poll(() => model.uploads.length).toBe(1);
    expect(model.uploads[0]!.type).toMatch(/^audio\//);
    expect(model.uploads[0]!.size).toBeGreaterThan(0);
    expect(model.uploads[0]!.filename).toMatch(/^voice-note/);
    expect(model.get(model.created[0]!.id)).toMatchObject({ content_type: "voice" });
    // The bookmark opens with the recording playable from the service's copy.
    await page.locator('[data-component="CaptureDetailPane"] audio[data-part="audio"]').waitFor();
  });

  it("says what to do when the microphone is refused, and Discard closes the bar", async () => {
    await microphone(true);
    const go = await openAt("/captures");
    await go();
    await page.getByRole("button", { name: "Record a voice note" }).click();
    const bar = page.locator('[data-component="VoiceRecorderBar"]');
    await bar.getByRole("alert").getByText("Microphone access is off. Allow it for this app, then try again.").waitFor();
    await bar.getByRole("button", { name: "Discard" }).click();
    await expect.poll(() => bar.count()).toBe(0);
    expect(model.uploads).toHaveLength(0);
  });
});

describe("collections", () => {
  it("folds spellings of a tag into one collection and makes a named one from chosen bookmarks", async () => {
    const go = await openAt("/captures");
    const a = model.seed({ content: "Attention is all you need", waypoints: ["Machine  Learning"] });
    const b = model.seed({ content: "Backprop notes", waypoints: ["machine learning"] });
    model.seed({ content: "Lonely one", waypoints: ["solo"] });
    await go();
    const strip = page.locator('[data-component="CollectionsStrip"]');
    await strip.waitFor();
    expect(
      await strip
        .locator("[data-collection-key]")
        .evaluateAll((els) => els.map((e) => e.getAttribute("data-collection-key"))),
    ).toEqual(["wp:machine learning"]);
    expect(await strip.locator('[data-part="title"]').textContent()).toBe("Machine Learning");
    expect(await page.locator('[data-part="collection-count"]').textContent()).toBe("1");

    await page.getByRole("button", { name: "New collection" }).click();
    const dialog = page.locator('[data-component="CaptureGroupCreateDialog"]');
    await dialog.getByText("Attention is all you need").click();
    await dialog.getByText("Lonely one").click();
    await page.getByRole("button", { name: "Continue with 2" }).click();
    await page.getByRole("textbox", { name: "Collection name" }).fill("Reading pile");
    await page.getByRole("button", { name: "Create collection" }).click();
    await expect.poll(() => fake.requests("POST", "/api/captures/groups").length).toBe(1);
    const sent = JSON.parse(fake.requests("POST", "/api/captures/groups")[0]!.body);
    expect(sent.title).toBe("Reading pile");
    expect(new Set(sent.capture_ids)).toEqual(new Set([a, model.all().find((c) => c.content === "Lonely one")!.id]));
    await expect
      .poll(() => strip.locator('[data-part="title"]').allTextContents())
      .toEqual(["Reading pile", "Machine Learning"]);
    expect(b).toBeTruthy();

    await page.reload();
    await strip.waitFor();
    await expect
      .poll(() => strip.locator('[data-part="title"]').allTextContents())
      .toEqual(["Reading pile", "Machine Learning"]);
  });
});

describe("the collections canvas", () => {
  it("lays each pile the same way on every visit, opens a card, and zooms only with Ctrl held", async () => {
    const go = await openAt("/captures");
    for (const n of [1, 2, 3]) model.seed({ content: `Paper ${n}`, waypoints: ["papers"] });
    await go();
    const layout = () =>
      page
        .locator('[data-pile="wp:papers"] [data-card]')
        .evaluateAll((cards) => cards.map((c) => (c as HTMLElement).style.cssText));
    await page.getByRole("button", { name: "Papers" }).click();
    await page.locator('[data-component="CaptureCanvas"]').waitFor();
    const first = await layout();
    expect(first).toHaveLength(3);
    await page.getByRole("button", { name: "Bookmarks" }).click();
    await page.getByRole("button", { name: "Papers" }).click();
    expect(await layout()).toEqual(first);

    const zoom = () => page.locator('[data-component="CaptureCanvas"] [data-part="zoom"]').textContent();
    const box = (await page.locator('[data-component="CaptureCanvas"] .touch-none').boundingBox())!;
    await page.mouse.move(box.x + 20, box.y + 20);
    await page.mouse.wheel(0, 300);
    expect(await zoom()).toBe("100%");
    await page.keyboard.down("Control");
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 400);
    await expect.poll(zoom).toBe("20%");
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, -400);
    await expect.poll(zoom).toBe("200%");
    await page.keyboard.up("Control");

    await page.getByRole("button", { name: "Fit all groups" }).click();
    await page.locator('[data-pile="wp:papers"] [data-card]').first().click();
    await page.waitForURL(/\/captures\/cap\d$/);
  });
});

describe("the screen's place in the window", () => {
  const sheetSize = () => page.locator("[data-component=ContentSheet]").getAttribute("data-content-size");
  const header = () => page.locator('[data-component="ContentSheet"] > [data-component="AppHeader"]').count();
  const detail = () => page.locator('[data-component="CaptureDetailPane"]');

  it.each([
    { width: 1280, mode: "rail", header: 1, home: "DEFAULT", open: "WIDE" },
    { width: 800, mode: "sheet", header: 1, home: "DEFAULT", open: "WIDE" },
    { width: 360, mode: "sheet", header: 0, home: "FULL", open: "FULL" },
  ])("at $width px the detail opens as a $mode", async ({ width, mode, header: headers, home, open }) => {
    const go = await openAt("/captures", { width });
    model.seed({ content: "Tide tables for May", waypoints: ["sea"] });
    model.seed({ content: "Harbour charts", waypoints: ["sea"] });
    await go();
    await expect.poll(sheetSize).toBe(home);
    await expect.poll(header).toBe(headers);

    const row = page.getByRole("button", { name: /Harbour charts/ }).first();
    await row.focus();
    await page.keyboard.press("Enter");
    await detail().waitFor();
    expect(await detail().getAttribute("data-mode")).toBe(mode);
    await expect.poll(sheetSize).toBe(open);
    const box = (await detail().boundingBox())!;
    if (mode === "sheet") {
      // The whole window, in front of the list, and holding the keyboard.
      expect(box).toMatchObject({ x: 0, y: 0, width, height: 860 });
      expect(await detail().evaluate((el) => el.contains(document.activeElement))).toBe(true);
      for (let i = 0; i < 12; i++) await page.keyboard.press("Tab");
      expect(await detail().evaluate((el) => el.contains(document.activeElement))).toBe(true);
    } else {
      expect(box.width).toBe(420);
      expect(box.x + box.width).toBeGreaterThan(width - 2);
    }
    await page.keyboard.press("Escape");
    await page.waitForURL(/\/captures$/);
    await expect.poll(() => detail().count()).toBe(0);
    await expect.poll(sheetSize).toBe(home);
    if (mode === "sheet") expect(await row.evaluate((el) => el === document.activeElement)).toBe(true);

    // The canvas of piles takes the full width; leaving the screen gives the wide sheet back.
    if (width > 450) {
      await page.getByRole("button", { name: /Collections/ }).first().click();
      await page.locator('[data-component="CaptureCanvas"]').waitFor();
      await expect.poll(sheetSize).toBe("FULL");
    }
    await page.evaluate(() => {
      history.pushState({}, "", "/integrations");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await expect.poll(() => page.locator('[data-component="Captures"]').count()).toBe(0);
    await expect.poll(header).toBe(width > 450 ? 1 : 0);
  });
});

describe("bringing in X", () => {
  it("in the shell, Connect X opens the sign-in outside, then imports once the account is connected", async () => {
    const integrations: Array<Record<string, unknown>> = [];
    const shell = await withShell(context, {
      answers: { get_session_token: () => TOKEN, check_agent_status: () => false, "plugin:opener|open_url": () => null },
    });
    const go = await openAt("/captures", { integrations });
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
    model.queueXImports([{ id: "post", content: "Tide tables, saved on X", url: "https://x.example.com/p/1" }]);
    fake.on("POST", "/api/integrations/x/connect", (req: { query: Record<string, string> }) => ({
      json: { authorize_url: `https://provider.example.test/oauth/x?frontend_origin=${req.query.frontend_origin}` },
    }));
    void go;
    // The shell opens at its start; the screen is reached from there, as the navigation does.
    page.setDefaultTimeout(8_000);
    await page.goto(`${fake.origin}/`);
    // Home moves on to the general conversation first; a route pushed before that would be replaced.
    await page.waitForURL(/\/chat\/gen-1$/);
    await page.evaluate(() => {
      history.pushState(null, "", "/captures");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    const prompt = page.locator('[data-part="x-prompt"]');
    await prompt.getByRole("button", { name: "Connect X" }).click();
    await expect.poll(() => shell.calls("plugin:opener|open_url").length).toBe(1);
    const opened = new URL((shell.calls("plugin:opener|open_url")[0]!.args as { url: string }).url);
    expect(opened.origin).toBe("https://provider.example.test");
    expect(opened.searchParams.get("frontend_origin")).toBe(fake.origin);
    await prompt.getByText("Finish connecting in your browser, then come back here.").waitFor();
    expect(fake.requests("POST", "/api/integrations/x/sync")).toHaveLength(0);

    // Finished in the browser: coming back reads the account, and the one import brings the posts in.
    integrations.push({ provider: "x", status: "connected" });
    await page.evaluate(() => dispatchEvent(new Event("focus")));
    await page.locator('[data-capture-id="post"]').waitFor();
    expect(await prompt.count()).toBe(0);
    expect(fake.requests("POST", "/api/integrations/x/sync")).toHaveLength(1);
  });
});

describe("search, delete and service text", () => {
  it("finds a singular word from its plural, and opens the match with the keyboard", async () => {
    const go = await openAt("/captures");
    const box = model.seed({ content: "A box of old letters" });
    model.seed({ content: "Something else" });
    await go();
    const search = page.getByRole("combobox", { name: "Search your bookmarks" });
    await search.fill("boxes");
    const rows = page.locator('[data-component="CaptureSearchPill"] [role="option"]');
    await expect.poll(() => rows.allTextContents()).toEqual(["A box of old letters"]);
    await search.press("Enter");
    await page.waitForURL(`**/captures/${box}`);
  });

  it("lists a service match the page has not loaded, and opens it", async () => {
    const go = await openAt("/captures");
    model.seed({ content: "Loaded at start" });
    await go();
    const later = model.seed({ content: "Saved from the phone: tidal charts" });
    const search = page.getByRole("combobox", { name: "Search your bookmarks" });
    await search.fill("tidal");
    const rows = page.locator('[data-component="CaptureSearchPill"] [role="option"]');
    await expect.poll(() => rows.allTextContents()).toEqual(["Saved from the phone: tidal charts"]);
    expect(fake.requests("GET", "/api/captures/search")[0]!.query).toEqual({ q: "tidal", limit: "8" });
    await rows.first().click();
    await page.waitForURL(`**/captures/${later}`);
    await expect.poll(() => page.locator('[data-component="CaptureDetailPane"] h2').count()).toBe(1);
  });

  it("deletes a bookmark only once the service agreed", async () => {
    const go = await openAt("/captures");
    const id = model.seed({ content: "Throw me away" });
    await go();
    fake.once("DELETE", `/api/captures/${id}`, { status: 500, body: "no" });
    await page.getByRole("button", { name: "Delete Throw me away" }).click();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await page.getByText("Failed to delete bookmark. Try again.").waitFor();
    expect(await page.locator('[data-component="CaptureRow"]').count()).toBe(1);
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await expect.poll(() => page.locator('[data-component="CaptureRow"]').count()).toBe(0);
    expect(model.get(id)).toBeUndefined();
  });

  it("runs no script from markup in bookmarks, imported posts or links", async () => {
    const go = await openAt("/captures/evil", { integrations: [{ provider: "x", status: "connected" }] });
    model.seed({
      id: "evil",
      title: "&lt;img src=x onerror=&quot;window.__xss=1&quot;&gt;",
      content: '<img src=x onerror="window.__xss=2"> and <script>window.__xss=3</script>',
      url: "javascript:window.__xss=4",
      content_type: "link",
    });
    model.seed({ id: "raw", title: '<img src=x onerror="window.__xss=6">Raw title' });
    model.queueXImports([
      { id: "post", content: "&lt;img src=x onerror=window.__xss=5&gt; from X", url: "https://x.example.com/p/1" },
    ]);
    await go();
    const pane = page.locator('[data-component="CaptureDetailPane"]');
    await pane.waitFor();
    await page.locator('[data-capture-id="post"]').waitFor();
    expect(await pane.locator("h2").textContent()).toBe('<img src=x onerror="window.__xss=1">');
    expect(await page.locator('[data-capture-id="post"] .font-medium').textContent()).toBe(
      "<img src=x onerror=window.__xss=5> from X",
    );
    expect(await page.locator('[data-capture-id="raw"] .font-medium').textContent()).toBe(
      '<img src=x onerror="window.__xss=6">Raw title',
    );
    expect(await pane.locator('a[href^="javascript:"]').count()).toBe(0);
    expect(await page.locator('img[src="x"], img[src$="/x"]').count()).toBe(0);
    await page.locator('[data-capture-id="post"] button').first().click();
    await pane.locator('a[data-part="link"]').waitFor();
    expect(await page.evaluate(() => (window as unknown as { __xss?: number }).__xss)).toBeUndefined();
  });
});
