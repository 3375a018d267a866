// Pelloch in Chrome on the Integrations screen against the fake's model: the row behind its
// feature flag, the extension's state read from the document's attributes (and followed as they
// change), the connect hand-shake with the extension, the store page, and the Browsers card.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { blocked, context, fake, pauseClock, useBrowserSuite, webFonts, withShell } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com|chromewebstore/.test(url) });

const TOKEN = ["sess", "chrome", "e4a1907bd3"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };
const STORE = /^https:\/\/chromewebstore\.google\.com\//;

interface Model {
  chrome: {
    enabled: boolean;
    devices: Array<Record<string, unknown>>;
    grants: Array<Record<string, unknown>>;
    actions: Array<Record<string, unknown>>;
  };
  fail(method: string, path: string, status: number, detail?: string): void;
}

function serve(): Model {
  fake.signIn({ token: TOKEN, user: USER });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  const model = installIntegrations(fake) as Model;
  model.chrome.enabled = true;
  return model;
}

/** A signed-in page; the extension's `marks` are set on the document element as it loads. */
async function openPage(marks: string[] = [], path = "/integrations"): Promise<Page> {
  await context.addInitScript(
    ({ token, marks }) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
      // The extension's content script marks the document as soon as there is one.
      new MutationObserver((_, observer) => {
        if (!document.documentElement) return;
        for (const mark of marks) document.documentElement.setAttribute(mark, "");
        observer.disconnect();
      }).observe(document, { childList: true });
    },
    { token: TOKEN, marks },
  );
  const page = await context.newPage();
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}${path}`);
  return page;
}

/** Moves inside the app without a page load. */
const go = (page: Page, path: string) =>
  page.evaluate((to) => {
    history.pushState(null, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  }, path);

const chromeRow = (page: Page) => page.locator('[data-row="chrome"]');
const card = (page: Page) => page.locator('[data-component="ChromeExtensionCard"]');
const asked = (path: string) => fake.apiRequests().filter((r) => r.path === path).length;

describe("the Chrome row", () => {
  it("is absent while the feature is off, and the flag is asked once per page load", async () => {
    const model = serve();
    model.chrome.enabled = false;
    const page = await openPage();
    await page.locator('[data-row="obsidian"]').waitFor();
    expect(await chromeRow(page).count()).toBe(0);
    // Leaving and coming back reuses the answer.
    await go(page, "/settings");
    await page.locator('[data-component="Settings"]').waitFor();
    await go(page, "/integrations");
    await page.locator('[data-row="obsidian"]').waitFor();
    expect(asked("/api/chrome/enabled")).toBe(1);
  });

  it("counts a failed flag as off and asks again next time", async () => {
    const model = serve();
    model.fail("GET", "/api/chrome/enabled", 500);
    const page = await openPage();
    await page.locator('[data-row="obsidian"]').waitFor();
    await expect.poll(() => asked("/api/chrome/enabled")).toBe(1);
    expect(await chromeRow(page).count()).toBe(0);
    await go(page, "/settings");
    await page.locator('[data-component="Settings"]').waitFor();
    await go(page, "/integrations");
    await chromeRow(page).waitFor();
    expect(asked("/api/chrome/enabled")).toBe(2);
  });

  it("comes first, and follows the extension's marks as they change", async () => {
    serve();
    const page = await openPage();
    await chromeRow(page).waitFor();
    const first = await page.locator("[data-row]").first().getAttribute("data-row");
    expect(first).toBe("chrome");
    // Chromium exposes the extension object: without marks the extension is missing.
    await chromeRow(page).getByText("Connect", { exact: true }).waitFor();
    await page.evaluate(() => document.documentElement.setAttribute("data-orrivale-extension", ""));
    await chromeRow(page).getByText("Finish setup").waitFor();
    await page.evaluate(() => document.documentElement.setAttribute("data-pelloch-chrome", ""));
    await chromeRow(page).getByText("Connected", { exact: true }).waitFor();
  });

  it("adds the extension from the store page in a new window", async () => {
    serve();
    const page = await openPage([], "/integrations?app=chrome");
    await card(page).getByText("Add me to Chrome and I can open pages").waitFor();
    const popup = page.waitForEvent("popup");
    await card(page).getByRole("button", { name: "Add to Chrome" }).click();
    await popup;
    // The store page itself is never reached from a test: its address is what the blocker saw.
    await expect.poll(() => blocked.some((url) => STORE.test(url))).toBe(true);
    await card(page).getByText("Add it in the Chrome Web Store tab. I'll bring you back here.").waitFor();
  });

  it("is hidden in the phone layout, where a phone header leads back to the profile", async () => {
    serve();
    const page = await openPage();
    await page.setViewportSize({ width: 360, height: 740 });
    await page.locator('[data-component="PhoneHeader"]').waitFor();
    await page.locator('[data-row="obsidian"]').waitFor();
    expect(await chromeRow(page).count()).toBe(0);
    await page.getByRole("link", { name: "Back" }).click();
    await page.waitForURL(/\/profile$/);
  });
});

describe("connecting this Chrome", () => {
  /** Stands in for the extension's content script: answers the connect message with `reply`. */
  const answerConnect = (page: Page, reply: Record<string, unknown> | null) =>
    page.evaluate((reply) => {
      window.addEventListener("message", (event) => {
        if ((event.data as { type?: string })?.type !== "orrivale:connect-chrome" || !reply) return;
        window.postMessage({ type: "orrivale:connect-chrome:done", ...reply }, location.origin);
      });
    }, reply);

  it("asks the extension and says where to finish when it could not open its panel", async () => {
    serve();
    const page = await openPage(["data-orrivale-extension"], "/integrations?app=chrome");
    await answerConnect(page, { ok: true, opened: false });
    await card(page).getByText("Connect this Chrome to your account to finish.").waitFor();
    await card(page).getByRole("button", { name: "Connect" }).click();
    await card(page).getByText("Click the Orrivale icon in Chrome's toolbar to finish.").waitFor();
  });

  it("ignores an answer from another window and fails after 20 s without one", async () => {
    serve();
    const page = await openPage(["data-orrivale-extension"], "/integrations?app=chrome");
    await page.clock.install();
    await card(page).getByRole("button", { name: "Connect" }).waitFor();
    // A frame of another document answering cannot finish the hand-shake.
    await page.evaluate(() => {
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>x</p>";
      document.body.append(frame);
      window.addEventListener("message", (event) => {
        if ((event.data as { type?: string })?.type === "orrivale:connect-chrome")
          (frame.contentWindow as unknown as { eval(code: string): void }).eval(
            `parent.postMessage({ type: "orrivale:connect-chrome:done", ok: true, opened: true }, "*")`,
          );
      });
    });
    // The start-up curtain fades on the page's clock: it goes before the clock stops.
    await page.waitForSelector('[data-component="FirstScreenCurtain"]', { state: "detached" });
    await pauseClock(page);
    await card(page).getByRole("button", { name: "Connect" }).click();
    await card(page).getByRole("button", { name: "Connecting…" }).waitFor();
    await page.clock.runFor(19_000);
    expect(await card(page).getByRole("alert").count()).toBe(0);
    await page.clock.runFor(1_500);
    await card(page).getByRole("alert").getByText("I couldn't connect this Chrome. Try again in a moment.").waitFor();
    await card(page).getByRole("button", { name: "Connect" }).waitFor();
  });
});

describe("in the desktop shell", () => {
  async function inShell(path: string) {
    const shell = await withShell(context, {
      answers: {
        get_session_token: () => TOKEN,
        check_agent_status: () => false,
        get_local_integration_device: () => ({ installation_key: "k1", name: "ada-laptop", platform: "linux" }),
        discover_local_coding_projects: () => ({ agents: [], projects: [] }),
        "plugin:opener|open_url": () => null,
      },
    });
    const page = await openPage();
    await go(page, path);
    return { shell, page };
  }

  it("is unsupported there and opens the store page in the system browser", async () => {
    serve();
    const { shell, page } = await inShell("/integrations?app=chrome");
    await card(page).getByText("I work in Google Chrome. Open Orrivale in Chrome to add me there.").waitFor();
    await card(page).getByRole("button", { name: "Open the Chrome Web Store" }).click();
    await expect.poll(() => shell.calls("plugin:opener|open_url").length).toBe(1);
    expect(String(shell.calls("plugin:opener|open_url")[0]!.args.url)).toMatch(STORE);
  });

  it("counts as connected when the account already has a browser", async () => {
    const model = serve();
    model.chrome.devices.push({ id: "d1", name: "Work laptop", online: true, last_seen_at: null });
    const { page } = await inShell("/integrations?app=chrome");
    await chromeRow(page).getByText("Connected", { exact: true }).waitFor();
    await card(page).getByText("Ask me in any chat to open, show or do something in Chrome.").waitFor();
    await page.locator('[data-component="BrowsersCard"]').getByText("Work laptop").first().waitFor();
  });
});

describe("the Browsers card", () => {
  it("lists browsers, sites and recent actions, and removes them once the service agrees", async () => {
    const model = serve();
    const now = Date.now();
    model.chrome.devices.push(
      { id: "d1", name: "Work laptop", online: true, last_seen_at: null },
      { id: "d2", name: "Home", online: false, last_seen_at: new Date(now - 10_000).toISOString() },
      { id: "d3", name: "Old", online: false, last_seen_at: null },
    );
    model.chrome.grants.push(
      { id: "g1", origin: "https://docs.example.org", access: "act" },
      { id: "g2", origin: "https://news.example.org", access: "blocked" },
    );
    model.chrome.actions.push(
      { id: "a1", summary: "Opened the report", origin: "https://docs.example.org", decision: "done" },
      { id: "a2", summary: "Tried to post", origin: "https://social.example.org", decision: "refused" },
    );
    const page = await openPage(["data-pelloch-chrome"], "/integrations?app=chrome");
    const browsers = page.locator('[data-component="BrowsersCard"]');
    await browsers.getByText("3 browsers").waitFor();
    await browsers.locator('[data-browser="d1"]').getByText("Online").waitFor();
    await browsers.locator('[data-browser="d2"]').getByText("Last seen just now").waitFor();
    await browsers.locator('[data-browser="d3"]').getByText("Offline").waitFor();
    await browsers.locator('[data-grant="g1"]').getByText("can act").waitFor();
    await browsers.locator('[data-grant="g2"]').getByText("blocked").waitFor();
    await browsers.getByText("Opened the report · docs.example.org", { exact: true }).waitFor();
    await browsers.getByText("Tried to post · social.example.org · you said no", { exact: true }).waitFor();
    expect(fake.apiRequests().find((r) => r.path === "/api/chrome/actions")?.query.limit).toBe("10");

    model.fail("DELETE", "/api/chrome/devices", 500);
    await browsers.locator('[data-browser="d2"]').getByRole("button", { name: "Disconnect" }).click();
    await browsers.getByText("Couldn't disconnect that browser. Try again in a moment.").waitFor();
    expect(await browsers.locator("[data-browser]").count()).toBe(3);
    await browsers.locator('[data-browser="d2"]').getByRole("button", { name: "Disconnect" }).click();
    await browsers.locator('[data-browser="d2"]').waitFor({ state: "detached" });
    expect(model.chrome.devices.map((d) => d.id)).toEqual(["d1", "d3"]);

    model.fail("DELETE", "/api/chrome/grants", 500);
    await browsers.getByRole("button", { name: "Remove docs.example.org" }).click();
    await browsers.getByText("Couldn't remove that site. Try again in a moment.").waitFor();
    await browsers.getByRole("button", { name: "Remove docs.example.org" }).click();
    await browsers.locator('[data-grant="g1"]').waitFor({ state: "detached" });
    await browsers.getByRole("button", { name: "Remove news.example.org" }).click();
    await browsers.getByText('None yet. Answer "Always" when he asks about a site, and it shows here.').waitFor();
  });

  it("says so when it cannot load, and what to do without browsers", async () => {
    const model = serve();
    model.fail("GET", "/api/chrome/grants", 500);
    const page = await openPage(["data-pelloch-chrome"], "/integrations?app=chrome");
    await page
      .locator('[data-component="BrowsersCard"]')
      .getByText("Couldn't load this. Try again in a moment.")
      .waitFor();
    await page.reload();
    const browsers = page.locator('[data-component="BrowsersCard"]');
    await browsers.getByText("Add Pelloch to Chrome, then connect it from its panel.").waitFor();
    await browsers.getByText("Nothing yet.").waitFor();
  });
});
