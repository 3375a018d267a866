import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import {
  blocked,
  context,
  fake,
  openFixture,
  useBrowserSuite,
  waitFor,
  webFonts,
  withShell,
  type ShellShim,
} from "./harness";

useBrowserSuite({ mayBlock: webFonts });

describe("start of the main page", () => {
  it("in the shell a deep link lands on / with its query and fragment", async () => {
    await withShell(context);
    const page = await context.newPage();
    await page.goto(`${fake.origin}/settings?a=1#b`);
    await page.waitForSelector('[data-component="App"]', { state: "attached" });
    const url = new URL(page.url());
    expect(`${url.pathname}${url.search}${url.hash}`).toBe("/?a=1#b");
  });

  it("in a browser the address stays", async () => {
    const page = await context.newPage();
    await page.goto(`${fake.origin}/settings?a=1#b`);
    await page.waitForSelector('[data-component="App"]', { state: "attached" });
    expect(new URL(page.url()).pathname).toBe("/settings");
  });
});

describe("the injected global", () => {
  it("is frozen and platform-tagged, and the page sees the shell on every desktop platform", async () => {
    await withShell(context, { platform: "linux" });
    const page = await context.newPage();
    await openFixture(page, fake);
    const facts = await page.evaluate(() => {
      const bridge = window.__orr.bridge as typeof import("../src/lib/core/bridge");
      const ipc = (window as unknown as { __ORRIVALE_IPC__: object }).__ORRIVALE_IPC__;
      return {
        frozen: Object.isFrozen(ipc),
        inShell: bridge.isDesktopShell(),
        desktop: bridge.isMacDesktop(),
        platform: bridge.shellPlatform(),
        label: bridge.currentWindowLabel(),
      };
    });
    expect(facts).toEqual({ frozen: true, inShell: true, desktop: true, platform: "linux", label: "main" });
  });

  it("a command's rejection reaches the caller as its plain text", async () => {
    await withShell(context, {
      answers: {
        enable_agent: () => {
          throw "Accessibility permission is missing";
        },
      },
    });
    const page = await context.newPage();
    await openFixture(page, fake);
    const outcome = await page.evaluate(async () => {
      const bridge = window.__orr.bridge as typeof import("../src/lib/core/bridge");
      try {
        await bridge.invoke("enable_agent", { userId: "u1" });
        return "resolved";
      } catch (reason) {
        return reason;
      }
    });
    expect(outcome).toBe("Accessibility permission is missing");
  });
});

describe("events between windows", () => {
  let shell: ShellShim;
  let main: Page;
  let island: Page;

  beforeEach(async () => {
    shell = await withShell(context);
    main = await context.newPage();
    await openFixture(main, fake);
    island = await context.newPage();
    await island.goto(`${fake.origin}/island.html`);
    await island.waitForSelector('[data-component="IslandPage"]', { state: "attached" });
  });

  async function listenIn(page: Page, event: string) {
    await page.evaluate(async (name) => {
      const w = window as unknown as {
        seen: unknown[];
        __ORRIVALE_IPC__: { listen(name: string, fn: (e: { payload: unknown }) => void): Promise<unknown> };
      };
      w.seen = [];
      await w.__ORRIVALE_IPC__.listen(name, (e: { payload: unknown }) => w.seen.push(e.payload));
    }, event);
  }
  const seen = (page: Page) => page.evaluate(() => (window as unknown as { seen: unknown[] }).seen);

  it("emit reaches every window, emitTo only the named one", async () => {
    await listenIn(island, "companion-step");
    await main.evaluate(async () => {
      const bridge = window.__orr.bridge as typeof import("../src/lib/core/bridge");
      await bridge.listen("companion-step", (e) =>
        ((window as unknown as { seen: unknown[] }).seen ??= []).push(e.payload),
      );
      await bridge.emit("companion-step", { n: 1 });
      await bridge.emitTo("main", "companion-step", { n: 2 });
    });
    expect(await seen(island)).toEqual([{ n: 1 }]);
    expect(await seen(main)).toEqual([{ n: 1 }, { n: 2 }]);
  });

  it("once runs its handler for the first event only and unlisten stops delivery", async () => {
    await main.evaluate(async () => {
      const bridge = window.__orr.bridge as typeof import("../src/lib/core/bridge");
      const w = window as unknown as { got: unknown[]; stop: () => void };
      w.got = [];
      await bridge.once("agent-status-changed", (e) => w.got.push(["once", e.payload]));
      w.stop = await bridge.listen("agent-status-changed", (e) => w.got.push(["all", e.payload]));
    });
    await shell.emit("agent-status-changed", { enabled: true });
    await shell.emit("agent-status-changed", { enabled: false });
    await main.evaluate(() => (window as unknown as { stop: () => void }).stop());
    await shell.emit("agent-status-changed", { enabled: true });
    const got = await main.evaluate(() => (window as unknown as { got: unknown[] }).got);
    expect(got).toEqual([
      ["once", { enabled: true }],
      ["all", { enabled: true }],
      ["all", { enabled: false }],
    ]);
  });
});

describe("links", () => {
  async function clickLink(page: Page, testId: string, modifiers: Array<"Meta" | "Alt" | "Control"> = []) {
    await page.click(`[data-testid="${testId}"]`, { modifiers });
  }

  it("in the shell a _blank external link goes to the opener, an own-origin link navigates in place", async () => {
    const shell = await withShell(context);
    const page = await context.newPage();
    await openFixture(page, fake);
    const popups: string[] = [];
    context.on("page", (p) => popups.push(p.url()));

    await clickLink(page, "external");
    await waitFor(() => shell.calls("plugin:opener|open_url").length === 1);
    expect(shell.calls("plugin:opener|open_url")[0]?.args).toEqual({ url: "https://example.org/page" });

    await clickLink(page, "own-origin");
    await page.waitForFunction(() => location.pathname === "/chat/abc");
    await expect.poll(() => page.textContent('[data-testid="where"]')).toBe("/chat/abc?x=1#m");

    // Following the link to the address already shown adds no history entry.
    const entries = await page.evaluate(() => history.length);
    await clickLink(page, "own-origin");
    expect(await page.evaluate(() => history.length)).toBe(entries);

    await clickLink(page, "own-html");
    await waitFor(() => shell.calls("plugin:opener|open_url").length === 2);
    expect(shell.calls("plugin:opener|open_url")[1]?.args).toEqual({ url: `${fake.origin}/privacy.html` });
    expect(popups).toEqual([]);
  });

  it.each([
    { platform: "linux", held: ["Control"], opens: false },
    { platform: "linux", held: ["Alt"], opens: false },
    { platform: "linux", held: ["Meta"], opens: true },
    { platform: "macos", held: ["Meta"], opens: false },
    { platform: "macos", held: ["Alt"], opens: false },
    { platform: "macos", held: ["Control"], opens: true },
  ] as const)(
    "on $platform a _blank link clicked with $held held goes to the opener: $opens",
    async ({ platform, held, opens }) => {
      const shell = await withShell(context, { platform });
      const page = await context.newPage();
      await openFixture(page, fake);
      await clickLink(page, "external", [...held]);
      await new Promise((r) => setTimeout(r, 200));
      expect(shell.calls("plugin:opener|open_url")).toHaveLength(opens ? 1 : 0);
      // A click left to the web view may open the link in a tab of its own, which the context
      // blocks; that is the web view's handling, not a request of the page.
      blocked.splice(0, blocked.length, ...blocked.filter((url) => url !== "https://example.org/page"));
    },
  );

  it("in a browser an external link opens a new tab, never the opener", async () => {
    const page = await context.newPage();
    await openFixture(page, fake);
    const popup = context.waitForEvent("page");
    await clickLink(page, "external");
    await popup;
    // The new tab's request is the one the context blocks.
    await waitFor(() => blocked.includes("https://example.org/page"));
    blocked.length = 0;
  });
});

describe("the update item", () => {
  it("two clicks before the page redraws start one check; the item reads Checking… until it ends", async () => {
    let finish!: () => void;
    const shell = await withShell(context, {
      answers: { "plugin:update-bridge|check_for_updates": () => new Promise<void>((r) => (finish = r)) },
    });
    const page = await context.newPage();
    await openFixture(page, fake, "?update");
    // Both clicks land before React redraws the item disabled, as a quick double click can.
    await page.evaluate(() => {
      const item = document.querySelector('[data-testid="update"]') as HTMLButtonElement;
      item.click();
      item.click();
    });
    await page.waitForSelector('[data-testid="update"]:disabled');
    expect(await page.textContent('[data-testid="update"]')).toBe("Checking…");
    await new Promise((r) => setTimeout(r, 200));
    expect(shell.calls("plugin:update-bridge|check_for_updates")).toHaveLength(1);
    finish();
    await page.waitForSelector('[data-testid="update"]:enabled');
    expect(await page.textContent('[data-testid="update"]')).toBe("Check for updates");
  });

  it("outside the shell there is no item", async () => {
    const page = await context.newPage();
    await openFixture(page, fake, "?update");
    expect(await page.textContent('[data-testid="update"]')).toBe("none");
  });
});
