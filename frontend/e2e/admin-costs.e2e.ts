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
    await page.getByLabel("From", { exact: true }).fill("2026-12-01");
    await page.getByLabel("To", { exact: true }).fill("2026-12-15");
    await expect.poll(bucketChoices).toEqual(["Day", "Week", "Month"]);
    await page.getByText("Hourly buckets cover at most 14 days").waitFor();
    await page.getByLabel("To", { exact: true }).fill("2026-12-14");
    await expect.poll(bucketChoices).toEqual(["Hour", "Day", "Week", "Month"]);
    await page.getByRole("button", { name: "Week", exact: true }).click();
    await page.getByRole("button", { name: "Custom" }).click();
    await page.getByLabel("From", { exact: true }).fill("2026-12-01");
    await page.getByLabel("To", { exact: true }).fill("2026-12-02");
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

  it("a row drills into a filter chip that the request carries; removing the chip or clearing brings all back", async () => {
    await page.getByLabel("Group by").selectOption("model");
    await page.getByRole("button", { name: "Filter to gpt-m" }).click();
    const chips = page.locator('[data-part="filters"]');
    await chips.getByText("Model: gpt-m").waitFor();
    await expect.poll(() => page.locator("[data-series]").count()).toBe(1);
    const asked = () => fake.requests("GET", "/api/admin/cost-explorer").at(-1)!.query as Record<string, string>;
    expect(asked().model).toBe("gpt-m");
    await page.getByLabel("Group by").selectOption("provider");
    await page.getByRole("button", { name: "Filter to openai" }).click();
    await chips.getByText("Provider: openai").waitFor();
    await chips.getByRole("button", { name: "Stop filtering to gpt-m" }).click();
    // Only the provider filter is left: both openai calls come back.
    await expect.poll(() => page.locator('[data-part="breakdown-calls"]').allInnerTexts()).toEqual(["2"]);
    await chips.getByRole("button", { name: "Clear filters" }).click();
    await expect.poll(() => chips.count()).toBe(0);
    await expect.poll(() => page.locator("[data-series]").count()).toBe(2);
  });

  it("the shortcuts jump to this month and year; the bars are labelled by day and carry their tooltips", async () => {
    await page.getByRole("button", { name: "Previous period" }).click();
    await page.getByRole("button", { name: "This month" }).click();
    const first = await page.evaluate(() => {
      const d = new Date();
      return new Date(d.getFullYear(), d.getMonth(), 1).toLocaleDateString("sv");
    });
    expect(await page.locator('[data-part="range"]').innerText()).toMatch(new RegExp(`^${first} to `));
    expect(await page.getByRole("button", { name: "Month", exact: true }).getAttribute("aria-pressed")).toBe("true");
    const label = await page.locator('[data-part="axis-label"]').first().textContent();
    expect(label).toMatch(/^[A-Z][a-z]{2} \d{1,2}$/);
    await page.getByRole("button", { name: "This year" }).click();
    await expect
      .poll(() => page.locator('[data-part="axis-label"]').first().textContent())
      .toMatch(/^[A-Z][a-z]{2} \d{4}$/);
    expect(await page.locator('svg g[data-spent="yes"] rect title').first().textContent()).toMatch(
      /^[A-Z][a-z]{2} \d{4} · total: \$0\.875$/,
    );
  });

  it("draws every bucket of the range, those with nothing spent too", async () => {
    // The week by days: the calls fall on its Monday, the other six days spent nothing.
    const buckets = page.locator("svg g[data-bucket]");
    await expect.poll(() => buckets.count()).toBe(7);
    expect(await page.locator('svg g[data-spent="yes"]').count()).toBe(1);
    expect(await page.locator('[data-part="axis-label"]').count()).toBe(7);
    expect(await page.locator('[data-part="empty-bucket"] title').first().textContent()).toMatch(/ · nothing spent$/);
    // By hours, the week's 168 buckets are all there.
    await page.getByRole("combobox", { name: "Buckets" }).selectOption("hour");
    await expect.poll(() => buckets.count()).toBe(168);
    expect(await page.locator('svg g[data-spent="yes"]').count()).toBe(3);
  });

  it("the unit tiles show a cost per counted thing, its course, and the change against the period before", async () => {
    installAdmin(fake, {
      token: TOKEN,
      admin: ADMIN,
      costs: {
        calls: [...CALLS, { at: inThisWeek(-168), task: "chat.reply", model: "gpt-m", cost_usd: 0.2 }],
        units: [
          {
            key: "reply",
            label: "Chat reply",
            noun: "replies",
            match: { task: "chat.reply" },
            at: [inThisWeek(-168), inThisWeek(0), inThisWeek(24)],
          },
          { key: "lesson", label: "Lesson", noun: "lessons", match: { task: "tutor, deep" }, at: [inThisWeek(1)] },
        ],
      },
    });
    await page.getByRole("button", { name: "Reload" }).click();
    const tiles = page.getByRole("region", { name: "Cost per unit" });
    const tile = (key: string) => tiles.locator(`[data-unit="${key}"]`);
    // This week: $0.50 over two replies, against $0.20 for last week's one.
    await expect.poll(() => tile("reply").locator('[data-part="unit-cost"]').textContent()).toBe("$0.250");
    expect(await tile("reply").locator('[data-part="unit-change"]').textContent()).toBe("↑ 25%");
    expect(await tile("reply").locator('[data-part="sparkline"]').count()).toBe(1);
    expect(await tile("lesson").locator('[data-part="unit-cost"]').textContent()).toBe("$0.250");
    expect(await tile("lesson").locator('[data-part="unit-change"]').textContent()).toBe("no lessons before");
    await page.getByRole("button", { name: "Previous period" }).click();
    await expect.poll(() => tile("reply").locator('[data-part="unit-cost"]').textContent()).toBe("$0.200");
    expect(await tile("reply").locator('[data-part="unit-change"]').textContent()).toBe("no replies before");
  });

  it("a row lists its single calls, and a call opens its card with payloads, the trace link and the cache check", async () => {
    installAdmin(fake, {
      token: TOKEN,
      admin: ADMIN,
      costs: {
        calls: [
          ...CALLS,
          {
            id: "c-7",
            at: inThisWeek(3),
            task: "chat.reply",
            model: "gpt-m",
            provider: "openai",
            cost_usd: 0.0125,
            input_tokens: 1200,
            output_tokens: 80,
            trace_id: "T-42",
            request: { messages: [{ role: "user", content: "<b>hello</b>" }] },
            response: "Hi there",
            cache: { verdict: "prompt_changed", changed: ["history", "tools"] },
          },
          // Last week's call stays out of this week's list.
          { at: inThisWeek(-100), task: "chat.reply", model: "gpt-m", provider: "openai", cost_usd: 9 },
        ],
      },
    });
    await page.getByRole("button", { name: "Reload" }).click();
    await page.getByLabel("Group by").selectOption("task");
    await page.getByRole("button", { name: "Calls of chat.reply" }).click();
    const list = page.getByRole("region", { name: "Calls of chat.reply" });
    await expect.poll(() => list.locator("[data-call]").count()).toBe(2);
    const asked = fake.requests("GET", "/api/admin/cost-explorer/calls").at(-1)!.query;
    expect(asked).toMatchObject({ task: "chat.reply" });
    // Newest first.
    await list.locator('[data-call="c-7"] button').first().click();
    const card = list.locator('[data-component="AdminLlmCallCard"]');
    await card.getByText("Hi there").waitFor();
    expect(await card.locator('[data-part="call-figures"]').innerText()).toContain("$0.0125 · 1,200 in, 80 out");
    // The payload shows as text, never as markup.
    expect(await card.locator("pre").first().innerText()).toContain('"content": "<b>hello</b>"');
    expect(await card.getByRole("link", { name: "Open the whole trace" }).getAttribute("href")).toBe(
      "/admin/traces?trace=T-42",
    );
    const cache = card.getByRole("region", { name: "Prompt cache" });
    await cache.getByText("Prompt changed").waitFor();
    await cache.getByText("Changed: the tool list and the earlier messages.").waitFor();
    await cache
      .getByText("The earlier messages changed, or more than five were added, so the cache could not reach them.")
      .waitFor();
  });

  it("the current bucket shows the spend projected to its end", async () => {
    const model = installAdmin(fake, {
      token: TOKEN,
      admin: ADMIN,
      costs: { calls: CALLS, projection: { usd_per_hour: 0.5, from: new Date(Date.now() - 3_600_000).toISOString() } },
    });
    model.costs.addCall({
      at: new Date(Date.now() - 60_000).toISOString(),
      task: "chat.reply",
      model: "gpt-m",
      cost_usd: 0.1,
    });
    await page.getByRole("button", { name: "Reload" }).click();
    const projected = page.locator('[data-part="projected"]');
    await projected.waitFor({ state: "attached" });
    // Only today's bucket, the one now running, is projected.
    expect(await projected.count()).toBe(1);
    expect(await projected.locator("title").textContent()).toMatch(/ · projected to its end: \$\d+\.\d{3}$/);
  });

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("at %i px, %s: no serious axe finding and no sideways scrolling", async (width, scheme) => {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: 800 });
    await page.getByLabel("Group by").selectOption("model");
    await page.locator('[data-series="gpt-m"]').waitFor();
    // A filter chip, drilled into by keyboard.
    await page.getByRole("button", { name: "Filter to gpt-m" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Stop filtering to gpt-m" }).waitFor();
    // The unit tiles, and a row's calls with one call's card, opened by keyboard.
    installAdmin(fake, {
      token: TOKEN,
      admin: ADMIN,
      costs: {
        calls: CALLS,
        units: [
          { key: "reply", label: "Chat reply", noun: "replies", match: { task: "chat.reply" }, at: [inThisWeek(0)] },
        ],
      },
    });
    await page.getByRole("button", { name: "Reload" }).click();
    await page.locator('[data-unit="reply"]').waitFor();
    await page.getByRole("button", { name: "Calls of gpt-m" }).focus();
    await page.keyboard.press("Enter");
    const call = page.getByRole("region", { name: "Calls of gpt-m" }).locator("[data-call] button").first();
    await call.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Prompt cache" }).getByText("No fingerprints", { exact: true }).waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  });
});
