// The designers' pages: the field testbed at "#testbed" on the main page, and the style guide.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts, withShell } from "./harness";

useBrowserSuite({ mayBlock: webFonts });

const rings = (page: Page) =>
  page
    .locator("[data-attractor]")
    .evaluateAll((els) =>
      els.map((e) => [parseFloat((e as HTMLElement).style.left), parseFloat((e as HTMLElement).style.top)]),
    );

describe("the field testbed", () => {
  it("adds and removes attractors by click, resets them on resize, and hides its controls with H", async () => {
    const shell = await withShell(context);
    const page = await context.newPage();
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.goto(`${fake.origin}/#testbed`);
    await page.waitForSelector('[data-component="FieldTestbed"]');
    const start = [
      [250, 280],
      [550, 240],
      [750, 360],
      [400, 440],
    ];
    expect(await rings(page)).toEqual(start);
    expect(await page.getByRole("button", { name: "Particle Flow" }).getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByText("Thousands of particles flowing like rivers toward attractors").count()).toBe(1);

    await page.mouse.click(250, 280);
    expect(await rings(page)).toEqual(start.slice(1));
    await page.mouse.click(550 + 41, 240);
    expect(await rings(page)).toHaveLength(4);
    await page.mouse.click(550, 240);
    expect(await rings(page)).toEqual([start[2], start[3], [591, 240]]);

    await page.setViewportSize({ width: 800, height: 600 });
    await expect
      .poll(() => rings(page))
      .toEqual([
        [200, 210],
        [440, 180],
        [600, 270],
        [320, 330],
      ]);

    await page.keyboard.press("h");
    expect(await page.getByText("Click anywhere to show controls").count()).toBe(1);
    await page.mouse.click(100, 100);
    expect(await rings(page)).toHaveLength(4);
    expect(await page.getByText("Click anywhere to add/remove attractors. Press H to hide UI.").count()).toBe(1);

    await page.getByRole("button", { name: "Noise Mesh" }).click();
    expect(await page.getByText("Minimal grid that warps and stretches around attractors").count()).toBe(1);
    // Self-contained: no service endpoint and no native command.
    expect(fake.apiRequests()).toEqual([]);
    expect(shell.calls()).toEqual([]);
  });
});

describe("the layout style guide", () => {
  it("shows five layouts, one expanded at a time", async () => {
    const page = await context.newPage();
    await page.goto(`${fake.origin}/styleguide.html`);
    await page.waitForSelector('[data-component="StyleGuidePage"]');
    expect(await page.getByRole("heading", { level: 1 }).textContent()).toBe("Chart + Capture Interface");
    const cards = page.locator("[data-layout]");
    expect(await cards.locator("h2").allTextContents()).toEqual([
      "Horizon Split",
      "Floating Studio",
      "Vertical Flow",
      "Corner Dock",
      "Captures + Chat",
    ]);
    const expanded = () =>
      page
        .locator('[data-layout][aria-expanded="true"]')
        .evaluateAll((els) => els.map((e) => e.getAttribute("data-layout")));
    await cards.nth(1).click();
    expect(await expanded()).toEqual(["floating"]);
    await cards.nth(4).click();
    expect(await expanded()).toEqual(["chat"]);
    await page.locator('[data-layout="chat"]').click();
    expect(await expanded()).toEqual([]);
    expect(fake.apiRequests()).toEqual([]);
  });
});
