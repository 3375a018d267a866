// The built entry pages as a browser loads them from the fake service.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite } from "./harness";

useBrowserSuite({ mayBlock: "any" });

describe("entry pages", () => {
  it.each([
    { path: "/", title: "Orrivale", root: "App" },
    { path: "/learn/v4/abc/session/2", title: "Orrivale", root: "App" },
    { path: "/island.html", title: "Orrivale Agent", root: "IslandPage" },
    { path: "/companion.html", title: "Zizuza Companion", root: "CompanionPage" },
    {
      path: "/connect.html",
      title: "Orrivale - a little social network that makes you want to learn",
      root: "ConnectPage",
    },
    { path: "/styleguide.html", title: "Orrivale - Layout Style Guide", root: "StyleGuidePage" },
    { path: "/privacy", title: "Privacy Policy - Orrivale", root: null },
    { path: "/terms.html", title: "Terms of Service - Orrivale", root: null },
  ])("$path is titled $title", async ({ path, title, root }) => {
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(`${fake.origin}${path}`);
    if (root) await page.waitForSelector(`[data-component="${root}"]`, { state: "attached" });
    expect(await page.title()).toBe(title);
    expect(await page.getAttribute("html", "lang")).toBe("en");
    expect(errors).toEqual([]);
  });

  it("the hashed scripts live under /assets/", async () => {
    const page = await context.newPage();
    await page.goto(`${fake.origin}/`);
    const scripts = await page.evaluate(() =>
      [...document.querySelectorAll("script[src], link[rel=modulepreload]")].map(
        (el) => el.getAttribute("src") ?? el.getAttribute("href"),
      ),
    );
    expect(scripts.length).toBeGreaterThan(0);
    for (const src of scripts) expect(src).toMatch(/^\/assets\/[\w-]+-[\w-]{8}\.js$/);
  });
});

describe("boot scripts of the main page", () => {
  it("paints a stored dark theme before the page script runs", async () => {
    // The page script never arrives, so whatever the page shows comes from the inline script.
    fake.failAsset(/^\/assets\/main-.*\.js$/);
    const page = await context.newPage();
    await page.goto(`${fake.origin}/privacy.html`);
    await page.evaluate(() => {
      localStorage.setItem("orrivale-ui", JSON.stringify({ state: { theme: "dark" }, version: 5 }));
      sessionStorage.setItem("orrivale.reloaded-for-build", String(Date.now()));
    });
    await page.goto(`${fake.origin}/`);
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark-mode"))).toBe(true);
    expect(await page.getAttribute('meta[name="theme-color"]', "content")).toBe("#2e2e2e");
  });

  it("a replaced build reloads the page once, and not again within the minute", async () => {
    fake.failAsset(/^\/assets\/main-.*\.js$/);
    const page = await context.newPage();
    await page.goto(`${fake.origin}/`);
    await page.waitForLoadState("load");
    // One reload follows the failed script; the reloaded page fails again and stays.
    await expect.poll(() => fake.requests("GET", "/").length, { timeout: 5_000 }).toBe(2);
    await new Promise((r) => setTimeout(r, 500));
    expect(fake.requests("GET", "/")).toHaveLength(2);
    const stamp = await page.evaluate(() => sessionStorage.getItem("orrivale.reloaded-for-build"));
    expect(Number(stamp)).toBeGreaterThan(0);
  });
});

describe("a chunk that fails after start", () => {
  // What the module loader dispatches when a lazily loaded chunk of a replaced build is gone.
  const failChunk = (page: Page) =>
    page.evaluate(() => {
      const event = new Event("vite:preloadError", { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    });

  it.each(["/", "/island.html", "/companion.html"])(
    "reloads %s once, then leaves the error to the page within the minute",
    async (path) => {
      const page = await context.newPage();
      await page.goto(`${fake.origin}${path}`);
      await page.waitForSelector("#root > *", { state: "attached" });
      const loads = fake.requests("GET", path).length;
      expect(await failChunk(page)).toBe(true);
      await expect.poll(() => fake.requests("GET", path).length).toBe(loads + 1);
      await page.waitForSelector("#root > *", { state: "attached" });
      expect(await failChunk(page)).toBe(false);
      await new Promise((r) => setTimeout(r, 300));
      expect(fake.requests("GET", path)).toHaveLength(loads + 1);
    },
  );
});

describe("the main page's first screen", () => {
  const brightness = (css: string) =>
    (css.match(/\d+(\.\d+)?/g) ?? [])
      .slice(0, 3)
      .map(Number)
      .reduce((sum, v) => sum + v, 0) / 3;

  it.each([
    { name: "the light theme", path: "/", theme: "light", scheme: "light", paper: "" },
    { name: "the dark theme", path: "/", theme: "dark", scheme: "dark", paper: "" },
    {
      name: "an invite for a visitor",
      path: "/join/abc",
      theme: "dark",
      scheme: "light",
      paper: "rgb(244, 244, 244)",
    },
  ])("a stranger sees the first screen on $name, never a blank window", async ({ path, theme, scheme, paper }) => {
    fake.on("GET", "/api/auth/me", { status: 401 });
    const page = await context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(`${fake.origin}/privacy.html`);
    await page.evaluate((t) => {
      localStorage.setItem("orrivale-ui", JSON.stringify({ state: { theme: t }, version: 5 }));
      // The intro has played in this browser session: the card shows at once.
      sessionStorage.setItem("orrivale.onboarding.introSeen", "1");
    }, theme);
    await page.goto(`${fake.origin}${path}`);
    await page.waitForSelector('[data-status="unauthenticated"]', { state: "attached" });
    await page.waitForSelector('[data-component="FirstScreenCurtain"]', { state: "detached" });
    await page.waitForSelector('[data-component="InviteGate"]');

    const seen = await page.evaluate(() => {
      const root = document.querySelector('[data-component="App"]') as HTMLElement;
      const box = root.getBoundingClientRect();
      const style = getComputedStyle(root);
      // As painted: engines write mixed colours in other notations than rgb().
      const ctx = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d")!;
      ctx.fillStyle = style.color;
      ctx.fillRect(0, 0, 1, 1);
      const painted = `rgb(${Array.from(ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)).join(", ")})`;
      return {
        text: (document.querySelector('[data-component="InviteGate"]') as HTMLElement).innerText
          .replace(/\s+/g, " ")
          .trim(),
        width: box.width,
        height: box.height,
        color: painted,
        ownBackground: style.backgroundColor,
        scheme: getComputedStyle(document.documentElement).colorScheme,
        paper: document.documentElement.style.background
          ? getComputedStyle(document.documentElement).backgroundColor
          : "",
        scrolls: document.documentElement.scrollHeight > window.innerHeight,
      };
    });
    expect(seen.text).toContain("Orrivale is invite-only right now.");
    expect(seen).toMatchObject({ width: 1200, height: 800, scrolls: false, scheme, paper });
    // The page's own background shows through, and the text takes the colour that reads on it.
    expect(seen.ownBackground).toBe("rgba(0, 0, 0, 0)");
    expect(brightness(seen.color) > 128).toBe(scheme === "dark");
  });
});

describe("the outside web fonts", () => {
  it.each(["never answers", "is unreachable"])(
    "while the font service %s, the first screen paints at once in the tokens' own faces",
    async (service) => {
      const held: Array<() => Promise<void>> = [];
      // Registered after the context's loopback-only rule, so it answers the font requests first.
      await context.route("https://fonts.googleapis.com/**", (route) => {
        if (service === "is unreachable") return route.abort("internetdisconnected");
        held.push(() => route.abort("timedout"));
      });
      const page = await context.newPage();
      // Not to the load event: a font sheet that never answers holds that back, and must hold
      // back nothing else.
      await page.goto(`${fake.origin}/`, { waitUntil: "commit" });
      await page.waitForSelector('[data-component="Landing"]');
      const note = await page.locator('[data-component="Landing"]').boundingBox();
      expect(note?.width).toBeGreaterThan(0);
      if (service === "never answers") expect(held.length).toBe(1);
      const face = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
      expect(face.startsWith("system-ui")).toBe(true);
      for (const release of held) await release();
    },
  );
});
