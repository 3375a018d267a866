// The skill atlas in Chromium against the fake service's atlas model: one generation request per
// browser session when there is no atlas, the atlas drawn once the service announces it, every
// skill placed even through a prerequisite cycle, and the wheel zooming the map within its range
// without scrolling the page.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installSkillTree } from "../../tests/fake-service/skill-tree.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "atlas", "2b9e40"].join("_");
const USER = { id: "u1", name: "Ada", username: "ada", email: "ada@example.test", has_app_access: true };

interface Model {
  generateRequests: number;
  publish(atlas: unknown): void;
  publishQuietly(atlas: unknown): void;
}

const ATLAS = {
  domains: [
    { id: "cook", slug: "cook", label: "Cooking", accent: "orange", seed: 2, position_x: 300, position_y: 320 },
    { id: "code", slug: "code", label: "Coding", accent: "blue", seed: 5, position_x: 720, position_y: 340 },
  ],
  skills: [
    { id: "knife", domain_id: "cook", name: "Knife skills", state: "mastered", level: 3, prereq_id: null },
    { id: "stock", domain_id: "cook", name: "Stocks", state: "learning", prereq_id: "knife" },
    { id: "sauce", domain_id: "cook", name: "Sauces", state: "adjacent", prereq_id: "stock" },
    // A cycle inside one domain: neither has a root to start from.
    { id: "loops", domain_id: "code", name: "Loops", state: "learning", prereq_id: "recur" },
    { id: "recur", domain_id: "code", name: "Recursion", state: "decaying", prereq_id: "loops" },
    { id: "types", domain_id: "code", name: "Types", state: "wishlist", prereq_id: "elsewhere" },
  ],
  gaps: [{ skill_id: "stock", name: "Stocks", reason: "Sauces build on it" }],
  suggestions: [{ id: "sg1", domain_id: "cook", name: "Emulsions", because_id: "stock", reason: "Sauces lean on it" }],
  intersectional: [
    {
      id: "br",
      slug: "br",
      name: "Kitchen scripts",
      domain_a_id: "cook",
      domain_b_id: "code",
      anchors: ["knife"],
      reason: "",
    },
  ],
};

let page: Page;
let model: Model;

async function signedIn(atlas: unknown = null) {
  fake.signIn({ token: TOKEN, user: USER });
  model = installSkillTree(fake, { atlas }) as Model;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await page.setViewportSize({ width: 1100, height: 600 });
}

const canvas = () => page.locator('[data-component="SkillAtlasCanvas"]');
/** Moves the pointer over the map, once nothing covers it any more (the start-up curtain). */
async function pointAtCanvas() {
  const box = (await canvas().boundingBox())!;
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 3 };
  await page.waitForFunction(
    ({ x, y }) => !!document.elementFromPoint(x, y)?.closest('[data-component="SkillAtlasCanvas"]'),
    at,
  );
  await page.mouse.move(at.x, at.y);
}

const zoom = async () => Number(await canvas().getAttribute("data-zoom"));

beforeEach(() => {
  fake.reset();
});

describe("an atlas that does not exist yet", () => {
  it("is asked for once per browser session, and drawn when the service announces it", async () => {
    await signedIn();
    await page.goto(`${fake.origin}/skills`);
    await page.getByText("Synthesizing your atlas from your learning profile…").waitFor();
    expect(model.generateRequests).toBe(1);

    await page.reload();
    await page.getByText("Your atlas grows as you learn.", { exact: false }).waitFor();
    expect(fake.requests("GET", "/api/skill-tree")).toHaveLength(2);

    model.publish(ATLAS);
    await canvas().waitFor();
    expect(await page.locator("[data-island]").count()).toBe(2);
    expect(model.generateRequests).toBe(1);
  });

  it("gives up waiting after 120 s and reads the atlas again when no announcement came", async () => {
    await signedIn();
    await page.clock.install();
    await page.goto(`${fake.origin}/skills`);
    await page.getByText("Synthesizing your atlas from your learning profile…").waitFor();
    await pauseClock(page);
    model.publishQuietly(ATLAS);
    const reads = () => fake.requests("GET", "/api/skill-tree").length;
    const before = reads();
    await page.clock.runFor(119_000);
    expect(reads()).toBe(before);
    expect(await page.getByText("Synthesizing…").count()).toBe(1);
    await page.clock.runFor(1_500);
    await canvas().waitFor();
    expect(reads()).toBe(before + 1);
    expect(await page.getByText("Synthesizing…").count()).toBe(0);
    expect(model.generateRequests).toBe(1);
  });
});

describe("the map", () => {
  it("places every skill at finite coordinates, through a prerequisite cycle too", async () => {
    await signedIn(ATLAS);
    await page.goto(`${fake.origin}/skills`);
    await canvas().waitFor();
    const spots = await page
      .locator("[data-skill]")
      .evaluateAll((els) =>
        els.map((e) => [
          e.getAttribute("data-skill"),
          Number(e.getAttribute("data-x")),
          Number(e.getAttribute("data-y")),
        ]),
      );
    expect(spots.map(([id]) => id).sort()).toEqual(["knife", "loops", "recur", "sauce", "stock", "types"]);
    for (const [, x, y] of spots) expect(Number.isFinite(x) && Number.isFinite(y)).toBe(true);
    expect(model.generateRequests).toBe(0);
  });

  it("zooms with the wheel within 0.3 and 3.5, 1 and 3 when focused, and never scrolls the page", async () => {
    await signedIn(ATLAS);
    await page.goto(`${fake.origin}/skills`);
    await page.setViewportSize({ width: 1100, height: 380 });
    await canvas().waitFor();
    // The map sits in a scrolling column; the wheel over the map must zoom it, never scroll that.
    const scroller = () =>
      page.evaluate(() => {
        let el = document.querySelector('[data-component="SkillAtlasCanvas"]')?.parentElement ?? null;
        while (el && !(el.scrollHeight > el.clientHeight && /(auto|scroll)/.test(getComputedStyle(el).overflowY)))
          el = el.parentElement;
        const target = el ?? document.scrollingElement!;
        return { scrollable: target.scrollHeight > target.clientHeight, top: target.scrollTop };
      });
    expect(await scroller()).toEqual({ scrollable: true, top: 0 });
    await pointAtCanvas();
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -400);
    await expect.poll(zoom).toBe(3.5);
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, 400);
    await expect.poll(zoom).toBe(0.3);
    expect(await scroller()).toEqual({ scrollable: true, top: 0 });

    await page.locator('[data-island-title="code"]').dblclick();
    await expect.poll(() => canvas().getAttribute("data-focused-island")).toBe("code");
    expect(await page.locator("[data-island]").count()).toBe(1);
    expect(await zoom()).toBe(1);
    await pointAtCanvas();
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -400);
    await expect.poll(zoom).toBe(3);
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, 400);
    await expect.poll(zoom).toBe(1);

    await page.getByRole("button", { name: "← ALL AREAS" }).click();
    await expect.poll(() => page.locator("[data-island]").count()).toBe(2);
  });

  it("is worked by keyboard: a title focuses its island, a skill opens its details", async () => {
    await signedIn(ATLAS);
    await page.goto(`${fake.origin}/skills`);
    await canvas().waitFor();
    await page.locator('[data-island-title="cook"]').focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => canvas().getAttribute("data-focused-island")).toBe("cook");
    await page.locator('[data-skill="stock"]').focus();
    await page.keyboard.press("Enter");
    const panel = page.locator('[data-component="SkillDetailPanel"]');
    await expect.poll(() => panel.locator("h2").textContent()).toBe("Stocks");
    expect(await panel.textContent()).toContain("learning · blocking");
    expect(await panel.textContent()).toContain("Blocking prerequisite. Sauces build on it");

    // Picking a skill from the panel zooms in on it, and the suggestions around it appear.
    await panel.getByRole("button", { name: "Knife skills" }).click();
    await expect.poll(zoom).toBe(2.4);
    await page.locator('[data-suggestion="sg1"]').focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => panel.textContent()).toContain("FRONTIER · LEARNING PATH");
    expect(await panel.textContent()).toContain("Deepens your Stocks - Sauces lean on it");
  });

  it("centres a skill picked from the panel, labels what the pointer rests on, and shows a bridge's anchors", async () => {
    await signedIn(ATLAS);
    await page.goto(`${fake.origin}/skills`);
    await canvas().waitFor();
    // Unfocused, only the skill under the pointer is named.
    expect(await page.locator("[data-label]").count()).toBe(0);
    await page.locator('[data-skill="sauce"] circle').last().hover();
    await expect.poll(() => page.locator("[data-label]").evaluateAll((els) => els.map((e) => e.textContent))).toEqual([
      "Sauces",
    ]);

    await page.locator('[data-skill="sauce"]').click();
    const panel = page.locator('[data-component="SkillDetailPanel"]');
    await panel.getByRole("button", { name: "Stocks" }).click();
    await expect.poll(zoom).toBe(2.4);
    // The picked skill sits in the middle of the map, wherever the island put it.
    const centre = await page.locator('[data-skill="stock"]').evaluate((el) => {
      const map = el.closest('[data-component="SkillAtlasCanvas"]')!;
      const [panX, panY] = map.getAttribute("data-pan")!.split(" ").map(Number);
      return { x: Number(el.getAttribute("data-x")) + panX!, y: Number(el.getAttribute("data-y")) + panY! };
    });
    expect(centre.x).toBeCloseTo(510, 0);
    expect(centre.y).toBeCloseTo(340, 0);

    // Its suggestion's marker stays clear of the skill and of its label.
    const marker = (await page.locator('[data-suggestion="sg1"] circle').boundingBox())!;
    for (const selector of ['[data-skill="stock"] circle:last-of-type', '[data-label="stock"]']) {
      const other = (await page.locator(selector).boundingBox())!;
      const apart =
        marker.x >= other.x + other.width ||
        other.x >= marker.x + marker.width ||
        marker.y >= other.y + other.height ||
        other.y >= marker.y + marker.height;
      expect(apart, selector).toBe(true);
    }

    // A bridge draws lines to the skills it is anchored in while it is pointed at or chosen.
    await page.getByRole("button", { name: "← ALL AREAS" }).click();
    await page.locator('[data-island-title="cook"]').dblclick();
    await expect.poll(() => canvas().getAttribute("data-focused-island")).toBe("cook");
    expect(await page.locator("[data-anchor-line]").count()).toBe(0);
    await page.locator('[data-bridge="br"]').focus();
    await expect.poll(() => page.locator('[data-anchor-line="knife"]').count()).toBe(1);
    await page.keyboard.press("Enter");
    await expect.poll(() => panel.textContent()).toContain("INTERSECTIONAL · BRIDGE");
    expect(await page.locator('[data-anchor-line="knife"]').count()).toBe(1);
  });
});
