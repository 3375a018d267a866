// The cost explorer in Chromium against the fake's model calls: the buckets a range offers, a
// series' colour across reloads, and the CSV export.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "c05t5e11a2"].join("_");
/** Noon of this week's Monday, local time, and `n` hours later: inside the week the screen opens on. */
const inThisWeek = (n: number) => {
  const d = new Date();
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  d.setHours(12 + n, 0, 0, 0);
  return d.toISOString();
};
const CALLS = [
  { at: inThisWeek(0), task: "chat.reply", model: "gpt-m", provider: "openai", cost_usd: 0.5 },
  { at: inThisWeek(1), task: "tutor, deep", model: "cl-m", provider: "anthropic", cost_usd: 0.25 },
  { at: inThisWeek(2), task: '=HYPERLINK("x")', model: "gpt-s", provider: "openai", cost_usd: 0.125 },
];

let page: Page;
let costs: {
  removeCalls(p: (c: { task: string }) => boolean): Array<Record<string, unknown>>;
  addCall(c: unknown): void;
};

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  costs = installAdmin(fake, { token: TOKEN, admin: ADMIN, costs: { calls: CALLS } }).costs;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${fake.origin}/admin/costs`);
  await page.locator('[data-part="legend"]').waitFor();
});

const bucketChoices = () => page.getByLabel("Buckets").locator("option").allTextContents();
const reports = () => fake.requests("GET", "/api/admin/cost-explorer").map((r) => r.query);

describe("the cost explorer", () => {
  it("a 15-day custom range offers no hourly buckets; a 2-day one starts hourly", async () => {
    await page.getByRole("button", { name: "Custom" }).click();
    await page.getByLabel("From").fill("2026-12-01");
    await page.getByLabel("To").fill("2026-12-15");
    await expect.poll(bucketChoices).toEqual(["Day", "Week", "Month"]);
    await page.getByText("Hourly buckets cover at most 14 days").waitFor();
    await page.getByLabel("To").fill("2026-12-14");
    await expect.poll(bucketChoices).toEqual(["Hour", "Day", "Week", "Month"]);
    await page.getByRole("button", { name: "Week" }).click();
    await page.getByRole("button", { name: "Custom" }).click();
    await page.getByLabel("From").fill("2026-12-01");
    await page.getByLabel("To").fill("2026-12-02");
    await expect.poll(() => page.getByLabel("Buckets").inputValue()).toBe("hour");
    await expect
      .poll(() => reports().at(-1))
      .toMatchObject({ start: "2026-12-01", end: "2026-12-02", granularity: "hour" });
    expect(reports().at(-1)).not.toHaveProperty("period");
    expect(reports().some((q) => q.granularity === "hour" && q.end === "2026-12-15")).toBe(false);
  });

  it("weeks run Monday to Sunday and page with the arrow keys", async () => {
    const range = await page.locator('[data-part="range"]').innerText();
    const [start, end] = range.split(" to ");
    expect(new Date(`${start}T12:00:00`).getDay()).toBe(1);
    expect(new Date(`${end}T12:00:00`).getDay()).toBe(0);
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.locator('[data-part="range"]').innerText()).not.toBe(range);
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.locator('[data-part="range"]').innerText()).toBe(range);
  });

  it("a series that drops out of one reload keeps its colour when it comes back", async () => {
    await page.getByLabel("Group by").selectOption("task");
    const slotOf = (key: string) => page.locator(`[data-series="${key}"]`).getAttribute("data-slot");
    await page.locator('[data-series="tutor, deep"]').waitFor();
    const before = { reply: await slotOf("chat.reply"), deep: await slotOf("tutor, deep") };
    const gone = costs.removeCalls((c) => c.task === "chat.reply");
    await page.getByRole("button", { name: "Reload" }).click();
    await expect.poll(() => page.locator('[data-series="chat.reply"]').count()).toBe(0);
    costs.addCall({ ...gone[0], task: "new.task" });
    costs.addCall(gone[0]);
    await page.getByRole("button", { name: "Reload" }).click();
    await page.locator('[data-series="chat.reply"]').waitFor();
    expect({ reply: await slotOf("chat.reply"), deep: await slotOf("tutor, deep") }).toEqual(before);
    expect(await slotOf("new.task")).not.toBe(before.reply);
  });

  it("the CSV quotes a label with a comma and neutralises one that starts a formula", async () => {
    await page.getByLabel("Group by").selectOption("task");
    await page.locator('[data-series="tutor, deep"]').waitFor();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Export CSV" }).click(),
    ]);
    const range = (await page.locator('[data-part="range"]').innerText()).split(" to ");
    expect(download.suggestedFilename()).toBe(`llm-costs ${range[0]} to ${range[1]}.csv`);
    const text = readFileSync((await download.path())!, "utf8");
    expect(text).toContain(',"tutor, deep","tutor, deep",0.25,1,');
    expect(text).toContain(`,"'=HYPERLINK(""x"")","'=HYPERLINK(""x"")",0.125,1,`);
  });

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("at %i px, %s: no serious axe finding and no sideways scrolling", async (width, scheme) => {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: 800 });
    await page.getByLabel("Group by").selectOption("model");
    await page.locator('[data-series="gpt-m"]').waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  });
});
