// The theme engine and the assistant's figure in Chromium, on the design fixture page.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, openFixture, useBrowserSuite, waitFor, withShell } from "./harness";

useBrowserSuite();

type Design = {
  show(slot: { kind: "loading" | "content"; key: string }): void;
  setWorkState(state: string): void;
  setTheme(theme: "light" | "dark" | "system"): void;
  theme: typeof import("../src/lib/theme");
};

const design = (page: Page) => page.waitForFunction(() => !!window.__orr.design);

/** Polls from the test's side: with the page's clock installed, the page's own timers stand still. */
async function until(check: () => Promise<boolean>, timeoutMs = 5_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Records every value `data-theme-transition` takes on the root. */
const recordTransitions = (page: Page) =>
  page.evaluate(() => {
    const seen: Array<string | null> = [];
    (window as unknown as { transitions: typeof seen }).transitions = seen;
    new MutationObserver(() => seen.push(document.documentElement.getAttribute("data-theme-transition"))).observe(
      document.documentElement,
      { attributes: true, attributeFilter: ["data-theme-transition"] },
    );
  });

const transitions = (page: Page) =>
  page.evaluate(() => (window as unknown as { transitions: Array<string | null> }).transitions);

describe("the theme", () => {
  it("follows the stored choice and gives the shell's window the theme, none for system", async () => {
    const shell = await withShell(context);
    const page = await context.newPage();
    await page.emulateMedia({ colorScheme: "dark" });
    await openFixture(page, fake, "?design");
    await design(page);
    const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark-mode"));
    const themes = () => shell.calls("plugin:window|set_theme").map((c) => c.args.value);

    // The first application is the stored "system" (the emulated dark system).
    await waitFor(() => themes().length === 1);
    expect(await dark()).toBe(true);
    for (const [choice, isDark] of [
      ["light", false],
      ["dark", true],
      ["system", true],
    ] as const) {
      await page.evaluate((t) => (window.__orr.design as Design).setTheme(t), choice);
      await page.waitForFunction((d) => document.documentElement.classList.contains("dark-mode") === d, isDark);
    }
    await waitFor(() => themes().length === 4);
    expect(themes()).toEqual([null, "light", "dark", null]);
  });

  it.each([
    { name: "a click reveals from the clicked point", reduced: false, by: "click", transitions: ["reveal", null] },
    { name: "a programmatic change cross-fades", reduced: false, by: "program", transitions: ["fade", null] },
    { name: "under reduced motion nothing animates", reduced: true, by: "click", transitions: [] },
  ])("$name", async ({ reduced, by, transitions: expected }) => {
    const page = await context.newPage();
    await page.emulateMedia({ colorScheme: "light", reducedMotion: reduced ? "reduce" : "no-preference" });
    await openFixture(page, fake, "?design");
    await design(page);
    await recordTransitions(page);
    if (by === "click") await page.click('[data-testid="theme-toggle"]');
    else await page.evaluate(() => (window.__orr.design as Design).setTheme("dark"));
    await page.waitForFunction(() => document.documentElement.classList.contains("dark-mode"));
    await new Promise((r) => setTimeout(r, 900));
    expect(await transitions(page)).toEqual(expected);
  });

  it("leaving an archive edition blends back and leaves no blend property 360 ms later", async () => {
    const page = await context.newPage();
    await page.clock.install({ time: new Date("2026-12-26T10:00:00Z") });
    await openFixture(page, fake, "?design");
    await design(page);
    // From here the page's clock moves only when the test moves it.
    // Relative to the page clock: loading the page under load may take longer than a fixed second.
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 5_000));
    const blended = () =>
      page.evaluate(() => {
        const style = document.documentElement.style;
        return Array.from({ length: style.length }, (_, i) => style.item(i)).filter(
          (name) => name === "--edition-blend" || style.getPropertyValue(name).includes("--edition-blend"),
        );
      });
    const book = { key: "the-book", palette: () => ({ "--edition-paper": "#f1e4c8", "--edition-ink": "#2b1d0e" }) };
    await page.evaluate(
      (b) =>
        (window.__orr.design as Design).theme.showArchiveEdition({ key: b.key, palette: () => b.vars }, false, "light"),
      { key: book.key, vars: book.palette() },
    );
    expect(await page.evaluate(() => document.documentElement.dataset.edition)).toBe("archive");
    expect(await blended()).toEqual([]);

    await page.evaluate(() => (window.__orr.design as Design).theme.hideArchiveEdition(true));
    await page.clock.runFor(1);
    await until(() => page.evaluate(() => document.documentElement.dataset.edition === undefined));
    // The way back blends the tokens the edition changed...
    expect(await blended()).toEqual(
      expect.arrayContaining(["--color-background-primary", "--color-text-primary", "--edition-blend"]),
    );
    await page.clock.runFor(358);
    expect(await blended()).not.toEqual([]);
    // ...and 360 ms after the change every blend property is gone.
    await page.clock.runFor(2);
    expect(await blended()).toEqual([]);
  });
});

describe("the figure", () => {
  it("over 60 scene changes the worker never shows one scene twice in a row", async () => {
    const page = await context.newPage();
    await page.clock.install({ time: new Date("2026-12-26T10:00:00Z") });
    await openFixture(page, fake, "?design");
    await design(page);
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1_000));
    // Every scene the worker shows, as it shows it.
    await page.evaluate(() => {
      const worker = document.querySelector('[data-testid="worker"] [data-component="PellochAtWork"]')!;
      const log = [worker.getAttribute("data-scene")];
      (window as unknown as { scenes: typeof log }).scenes = log;
      new MutationObserver(() => log.push(worker.getAttribute("data-scene"))).observe(worker, {
        attributes: true,
        attributeFilter: ["data-scene"],
      });
    });
    const shown = () => page.evaluate(() => (window as unknown as { scenes: string[] }).scenes);
    for (let step = 0; step < 200 && (await shown()).length <= 60; step += 1) {
      // A switch of work state now and then chooses at once, as the assistant's activity does.
      if (step % 25 === 24) {
        await page.evaluate(
          (s) => (window.__orr.design as Design).setWorkState(s),
          step % 50 === 24 ? "shaping" : "solving",
        );
      } else {
        await page.clock.runFor(10_000);
      }
      await new Promise((r) => setTimeout(r, 30));
    }
    const scenes = await shown();
    expect(scenes.length).toBeGreaterThan(60);
    for (let i = 1; i < scenes.length; i += 1) expect(scenes[i], `change ${i}`).not.toBe(scenes[i - 1]);
  });

  it("two loading panes in a row keep one scene; content that replaces a pane leaves no copy behind", async () => {
    const page = await context.newPage();
    await openFixture(page, fake, "?design");
    await design(page);
    const slotScene = () => page.getAttribute('[data-testid="slot"] [data-component="PellochAtWork"]', "data-scene");
    await page.waitForTimeout(700);
    const first = await slotScene();
    await page.evaluate(() => (window.__orr.design as Design).show({ kind: "loading", key: "b" }));
    await page.waitForSelector('[aria-label="Loading b"]');
    expect(await slotScene()).toBe(first);
    // The second pane took over: no copy of the first is left on the page.
    expect(await page.locator("[data-loading-copy]").count()).toBe(0);

    await page.waitForTimeout(700);
    await page.evaluate(() => (window.__orr.design as Design).show({ kind: "content", key: "done" }));
    await page.waitForSelector('[data-testid="content"]');
    expect(await page.locator("[data-loading-copy]").count()).toBe(1);
    const revealed = await page.evaluate(
      () => document.querySelector('[data-testid="content"]')!.getAnimations().length,
    );
    expect(revealed).toBe(1);
    await page.waitForTimeout(180 + 120);
    expect(await page.locator("[data-loading-copy]").count()).toBe(0);
  });

  it("a worker on a dark card draws in the light ink and follows a theme change", async () => {
    const page = await context.newPage();
    await page.emulateMedia({ colorScheme: "light" });
    await openFixture(page, fake, "?design");
    await design(page);
    const skull = (card: string) =>
      page.evaluate((c) => getComputedStyle(document.querySelector(`[data-testid="${c}"] .qz-skull`)!).fill, card);
    await page.waitForFunction(() => !!document.querySelector('[data-testid="dark-card"] [data-ink]'));
    expect(await skull("dark-card")).toBe("rgb(244, 243, 238)");
    expect(await skull("light-card")).toBe("rgb(13, 17, 59)");

    await page.evaluate(() => (window.__orr.design as Design).setTheme("dark"));
    // In the dark theme the inverse surface is light, and the plain surface dark.
    await page.waitForFunction(
      () => (document.querySelector('[data-testid="dark-card"] [data-ink]') as HTMLElement).dataset.ink === "#0d113b",
    );
    expect(await skull("dark-card")).toBe("rgb(13, 17, 59)");
    expect(await skull("light-card")).toBe("rgb(244, 243, 238)");
  });

  it.each([
    { reduced: true, animating: false },
    { reduced: false, animating: true },
  ])("with reduced motion $reduced, figures animate: $animating", async ({ reduced, animating }) => {
    const page = await context.newPage();
    await page.emulateMedia({ reducedMotion: reduced ? "reduce" : "no-preference" });
    await openFixture(page, fake, "?design");
    await design(page);
    await page.waitForTimeout(800);
    const count = await page.evaluate(() => document.getAnimations().length);
    if (animating) expect(count).toBeGreaterThan(0);
    else expect(count).toBe(0);
    // The loading figure shows, still.
    expect(await page.isVisible('[data-testid="slot"] [data-component="PellochAtWork"]')).toBe(true);
  });
});
