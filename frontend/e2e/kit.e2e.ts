// The interface kit in Chromium, on the kit fixture page.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, openFixture, useBrowserSuite } from "./harness";

useBrowserSuite();

const readKit = (page: Page) =>
  page.evaluate(() => window.__orr.kit as { completions: string[]; phone: string; menu: string[]; confirms: number });

async function open(page: Page) {
  await openFixture(page, fake, "?kit");
  await page.waitForFunction(() => !!window.__orr.kit);
}

describe("the one-time-code row", () => {
  it("a paste into the third box fills all six and completes once; Backspace walks back", async () => {
    const page = await context.newPage();
    await open(page);
    const boxes = page.locator('[data-testid="otp"] input');
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Digit 1");
    await boxes.nth(2).focus();
    const paste = (text: string) =>
      page.evaluate((t) => {
        const box = document.querySelectorAll<HTMLInputElement>('[data-testid="otp"] input')[2]!;
        const data = new DataTransfer();
        data.setData("text/plain", t);
        box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      }, text);
    await paste("code 12-34 56");
    await expect
      .poll(() => boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value).join("")))
      .toBe("123456");
    expect((await readKit(page)).completions).toEqual(["123456"]);
    // The same code pasted into a full row completes nothing new.
    await paste("123456");
    expect((await readKit(page)).completions).toEqual(["123456"]);

    // Backspace clears the last box, then walks back through the row; typing again completes again, once.
    await boxes.nth(5).focus();
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Digit 5");
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value).join(""))).toBe("1234");
    await page.keyboard.type("9");
    await page.keyboard.type("8");
    expect((await readKit(page)).completions).toEqual(["123456", "123498"]);
  });
});

describe("the phone field", () => {
  it("shows a typed number grouped, refuses a 16th digit and a leading 0", async () => {
    const page = await context.newPage();
    await open(page);
    const input = page.getByLabel("Phone number");
    await input.fill("+1 (416) 555-0199");
    await expect.poll(() => input.inputValue()).toBe("+1 416 555 0199");
    expect((await readKit(page)).phone).toBe("+14165550199");

    await input.fill("+1 4165550199 12345");
    await expect.poll(async () => (await readKit(page)).phone).toBe("+141655501991234");
    await input.press("End");
    await page.keyboard.type("7");
    expect((await readKit(page)).phone).toBe("+141655501991234");

    await input.fill("");
    await input.fill("+0");
    expect((await readKit(page)).phone).toBe("");
    await input.fill("0416");
    expect((await readKit(page)).phone).toBe("+1416");
  });
});

describe("overlays", () => {
  it("Escape with a lightbox over a modal closes only the lightbox, and focus returns to its opener", async () => {
    const page = await context.newPage();
    await open(page);
    await page.getByTestId("open-modal").click();
    await page.getByTestId("open-lightbox").click();
    await expect.poll(() => page.locator('[data-component="ImageLightbox"]').count()).toBe(1);
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("hidden");
    await page.keyboard.press("Escape");
    expect(await page.locator('[data-component="ImageLightbox"]').count()).toBe(0);
    expect(await page.locator('[role="dialog"][aria-labelledby="kit-title"]').count()).toBe(1);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("open-lightbox");
    expect(await page.evaluate(() => document.activeElement?.hasAttribute("data-focus-quiet"))).toBe(true);
    await page.keyboard.press("Escape");
    expect(await page.locator('[data-component="Modal"]').count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("open-modal");
    expect(await page.evaluate(() => document.body.style.overflow)).toBe("");
  });

  it("a context menu at the bottom-right corner stays inside the viewport; arrows walk a submenu", async () => {
    const page = await context.newPage();
    await page.setViewportSize({ width: 900, height: 700 });
    await open(page);
    await page.mouse.click(895, 695, { button: "right" });
    const menu = page.locator('[data-component="ContextMenu"]');
    await expect.poll(() => menu.evaluate((m) => getComputedStyle(m).visibility)).toBe("visible");
    const box = (await menu.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(8);
    expect(box.y).toBeGreaterThanOrEqual(8);
    expect(box.x + box.width).toBeLessThanOrEqual(900 - 8);
    expect(box.y + box.height).toBeLessThanOrEqual(700 - 8);
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    expect(await focused()).toBe("Rename");
    await page.keyboard.press("ArrowDown");
    expect(await focused()).toBe("Move to");
    await page.keyboard.press("ArrowRight");
    await expect.poll(focused).toBe("Inbox");
    const sub = (await page.locator('[data-component="ContextSubmenu"]').boundingBox())!;
    // No room on the right at this corner: the submenu opens to the left of its row, on screen.
    const row = (await page.getByRole("menuitem", { name: "Move to" }).boundingBox())!;
    expect(sub.x + sub.width).toBeCloseTo(row.x - 4, 0);
    expect(sub.x).toBeGreaterThanOrEqual(8);
    await page.keyboard.press("ArrowDown");
    expect(await focused()).toBe("Archive");
    await page.keyboard.press("ArrowLeft");
    expect(await page.locator('[data-component="ContextSubmenu"]').count()).toBe(0);
    expect(await focused()).toBe("Move to");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    expect((await readKit(page)).menu).toEqual(["inbox"]);
    expect(await menu.count()).toBe(0);
  });

  it.each([
    { answer: false, message: "Something went wrong. Try again." },
    { answer: "throw", message: "The service said no." },
  ] as const)("a confirm action answering $answer keeps the dialog open with $message", async ({ answer, message }) => {
    const page = await context.newPage();
    await open(page);
    await page.evaluate((a) => ((window.__orr.kit as { confirmAnswer: unknown }).confirmAnswer = a), answer);
    await page.getByTestId("open-confirm").click();
    await page.getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe(message);
    expect(await page.getByRole("dialog").count()).toBe(1);
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByTestId("open-confirm").click();
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.evaluate(() => ((window.__orr.kit as { confirmAnswer: unknown }).confirmAnswer = true));
    await page.getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect((await readKit(page)).confirms).toBe(2);
  });
});

describe("toasts", () => {
  it("offline shows one sticky notice; back online shows 'Back online' for 3 s", async () => {
    const page = await context.newPage();
    await open(page);
    await page.clock.install();
    const titles = () => page.locator('[data-component="Toast"]:not([data-leaving]) p:first-child').allTextContents();
    await context.setOffline(true);
    await expect.poll(titles).toEqual(["You're offline"]);
    expect(await page.getByText("Orrivale updates again when you reconnect.").count()).toBe(1);
    await page.evaluate(() => window.dispatchEvent(new Event("offline")));
    await page.clock.runFor(60_000);
    expect(await titles()).toEqual(["You're offline"]);
    await context.setOffline(false);
    await expect.poll(titles).toEqual(["Back online"]);
    await page.clock.runFor(2_900);
    expect(await titles()).toEqual(["Back online"]);
    await page.clock.runFor(300);
    expect(await page.locator('[data-component="Toast"]').count()).toBe(0);
  });
});

describe("avatars", () => {
  const shown = (page: Page) =>
    page.locator('[data-testid="avatar"] [data-component="Avatar"]').getAttribute("data-source");
  const asked = () =>
    fake.log
      .filter((r) => r.method === "GET" && /avatars/.test(r.path))
      .map((r) => (Object.keys(r.query).length ? `${r.path}?${new URLSearchParams(r.query)}` : r.path));

  it("falls back from the sized and full pictures to the letter plate, then initials, and remembers the failures", async () => {
    // The build ships the letter plates: this one fails here, as a replaced build's would.
    fake.failAsset(/^\/avatars\/letters\//);
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => (window.__orr.kit as { showAvatar(): void }).showAvatar());
    await expect.poll(() => shown(page)).toBe("initials");
    expect(await page.locator('[data-testid="avatar"]').textContent()).toBe("K");
    const first = asked();
    expect(first).toEqual([
      "/storage/v1/render/image/public/avatars/kit-user.png?width=128&height=128&resize=cover&quality=75",
      "/storage/v1/object/public/avatars/kit-user.png",
      "/avatars/letters/small/K.webp",
    ]);
    await page.reload();
    await page.waitForFunction(() => !!window.__orr.kit);
    await page.evaluate(() => (window.__orr.kit as { showAvatar(): void }).showAvatar());
    await expect.poll(() => shown(page)).toBe("initials");
    expect(asked()).toEqual(first);
  });

  it("shows the shipped letter plate when the person's own pictures fail", async () => {
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => (window.__orr.kit as { showAvatar(): void }).showAvatar());
    const img = page.locator('[data-testid="avatar"] img');
    await expect.poll(() => img.getAttribute("src")).toBe("/avatars/letters/small/K.webp");
    await expect.poll(() => img.evaluate((e) => (e as HTMLImageElement).naturalWidth)).toBe(128);
    expect(await shown(page)).toBe("picture");
  });

  it("pictures that fail while offline are not remembered", async () => {
    fake.failAsset(/^\/avatars\/letters\//);
    const page = await context.newPage();
    await open(page);
    await context.setOffline(true);
    await page.evaluate(() => (window.__orr.kit as { showAvatar(): void }).showAvatar());
    await expect.poll(() => shown(page)).toBe("initials");
    expect(await page.evaluate(() => localStorage.getItem("orrivale.dead-pictures"))).toBeNull();
    await context.setOffline(false);
    await page.reload();
    await page.waitForFunction(() => !!window.__orr.kit);
    await page.evaluate(() => (window.__orr.kit as { showAvatar(): void }).showAvatar());
    await expect.poll(() => shown(page)).toBe("initials");
    expect(asked()).toHaveLength(3);
  });
});

describe("badges", () => {
  it.each([
    [0, []],
    [7, ["7", "7"]],
    [99, ["99", "99"]],
    [100, ["99+", "99+"]],
  ])("at %i they show %j", async (count, shown) => {
    const page = await context.newPage();
    await open(page);
    await page.evaluate((n) => (window.__orr.kit as { setBadge(n: number): void }).setBadge(n), count);
    await expect.poll(() => page.locator('[data-testid="badges"] > *').allTextContents()).toEqual(shown);
  });
});

describe("the code editor", () => {
  type EditorKit = { code: string; showEditor(): void; setCodeTheme(id: string): void };
  const kit = (page: Page) => page.evaluate(() => window.__orr.kit as EditorKit);
  /** The editor's background and the colours of the keyword, the number and the comment. */
  const colours = (page: Page) =>
    page.evaluate(() => {
      const root = document.querySelector('[data-testid="code-editor"] .cm-editor')!;
      const colourOf = (text: string) => {
        const span = [...root.querySelectorAll(".cm-line span")].find((s) => s.textContent === text);
        return span ? getComputedStyle(span).color : null;
      };
      return {
        background: getComputedStyle(root).backgroundColor,
        keyword: colourOf("def"),
        literal: colourOf("42"),
        comment: colourOf("# the answer"),
      };
    });

  it("paints the stored code theme's palette, and follows a change of theme", async () => {
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => (window.__orr.kit as EditorKit).showEditor());
    // Solarized Dark is the stored theme until the user picks another (its faintest colours
    // lightened until they read on the background).
    await expect
      .poll(() => colours(page))
      .toEqual({
        background: "rgb(0, 43, 54)",
        keyword: "rgb(133, 153, 0)",
        literal: "rgb(238, 82, 153)",
        comment: "rgb(124, 147, 154)",
      });
    await page.evaluate(() => (window.__orr.kit as EditorKit).setCodeTheme("nord"));
    await expect
      .poll(() => colours(page))
      .toEqual({
        background: "rgb(46, 52, 64)",
        keyword: "rgb(129, 161, 193)",
        literal: "rgb(185, 147, 178)",
        comment: "rgb(143, 156, 184)",
      });
    expect(
      await page.locator('[data-testid="code-editor"] [data-component="CodeCopyControl"] span').textContent(),
    ).toBe("Python (editable)");
  });

  it("recolours in place on a change of theme (focus and cursor stay), and Tab leaves the editor", async () => {
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => (window.__orr.kit as EditorKit).showEditor());
    const content = page.locator('[data-testid="code-editor"] .cm-content');
    await content.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("print(1)");
    await expect.poll(async () => (await kit(page)).code).toMatch(/print\(1\)$/);
    await page.evaluate(() => (window.__orr.kit as EditorKit).setCodeTheme("dracula"));
    await expect.poll(() => content.textContent()).toContain("print(1)");
    await page.keyboard.type("2");
    await expect.poll(async () => (await kit(page)).code).toMatch(/print\(1\)2$/);
    await page.keyboard.press("Tab");
    expect((await kit(page)).code).not.toContain("\t");
    expect(await page.evaluate(() => !!document.activeElement?.closest(".cm-content"))).toBe(false);
  });
});
