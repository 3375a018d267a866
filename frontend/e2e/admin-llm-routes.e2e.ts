// Model routing in Chromium against the fake's routes: a pinned route is saved and reset with
// its version, a save after another admin changed the route fails and stays pending, and the
// comparison joins only the models no other beats on both cost and capability.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const daysAgo = (n: number) => new Date(Date.now() - n * 86_400_000).toISOString().slice(0, 10);
const TOKEN = ["sess", "admin", "77d0e3a9b1"].join("_");
const LLM = {
  tasks: [
    { task: "chat.reply", kind: "chat", providers: ["openai", "anthropic"], default_model: "gpt-m" },
    { task: "memory.embed", kind: "embedding", default_model: "emb-1", model_routable: false, priced: false },
    { task: "chat.title", kind: "chat", providers: ["openai"], default_model: "gpt-s" },
  ],
  models: {
    kinds: { chat: { openai: ["gpt-s", "gpt-m", "gpt-l"], anthropic: ["cl-m"] }, embedding: { openai: ["emb-1"] } },
    prices: {
      "gpt-s": { input: 0.2, output: 0.8 },
      "gpt-m": { input: 1, output: 4 },
      "gpt-l": { input: 5, output: 20 },
      "cl-m": { input: 3, output: 12 },
    },
    capability: { "gpt-s": 40, "gpt-m": 60, "gpt-l": 80, "cl-m": 55 },
    capability_output_tokens: { "gpt-l": { medium: 1.03, high: 1.6 } },
  },
  usage: {
    "chat.reply": { calls_24h: 12, calls_7d: 80, calls_30d: 300, cost_24h: 0.25, cost_30d: 4.5 },
    "memory.embed": { calls_24h: 3, calls_7d: 20, calls_30d: 90, cost_24h: 0.5, cost_30d: 9 },
    "chat.title": { calls_24h: 1, calls_7d: 5, calls_30d: 10, cost_24h: 0, cost_30d: 1 },
  },
  history: {
    "chat.reply": [
      { date: daysAgo(1), calls: 10, cost_usd: 0.2 },
      { date: daysAgo(0), calls: 12, cost_usd: 0.25 },
    ],
  },
  calls: { "chat.reply": [{ id: "call-1", created_at: "2026-12-20T10:00:00Z", model: "gpt-m", cost_usd: 0.012 }] },
};

let page: Page;
let llm: { bumpRoute(task: string, model: string): void; tasks(): Array<{ task: string; route: unknown }> };

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  llm = installAdmin(fake, { token: TOKEN, admin: ADMIN, llm: LLM }).llm;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${fake.origin}/admin/llm-routes`);
  await page.locator('tr[data-task="chat.reply"]').waitFor();
});

const row = (task: string) => page.locator(`tr[data-task="${task}"]`);
const bodies = (method: string) =>
  fake.requests(method, "/api/admin/llm-routes/chat.reply").map((r) => JSON.parse(r.body) as unknown);

describe("model routing", () => {
  it("a pinned route is saved with version 0 and reset with the version it got", async () => {
    expect(await row("chat.reply").innerText()).toMatch(/12\s+80\s+300\s+\$4\.50/);
    await row("chat.reply").getByLabel("Model for chat.reply").fill("gpt-l");
    await row("chat.reply").getByLabel("Effort for chat.reply").selectOption("high");
    await row("chat.reply").getByRole("button", { name: "Save route for chat.reply" }).click();
    await row("chat.reply").getByRole("button", { name: "Reset chat.reply to its fallback" }).click();
    await expect.poll(() => bodies("DELETE")).toEqual([{ version: 1 }]);
    expect(bodies("PUT")).toEqual([{ model: "gpt-l", effort: "high", note: null, version: 0 }]);
    await expect.poll(() => row("chat.reply").getByLabel("Model for chat.reply").inputValue()).toBe("gpt-m");
    expect(llm.tasks()[0]!.route).toBeNull();
  });

  it("a save after another admin changed the route fails and the row stays pending", async () => {
    llm.bumpRoute("chat.reply", "cl-m");
    await row("chat.reply").getByLabel("Model for chat.reply").fill("gpt-s");
    await row("chat.reply").getByRole("button", { name: "Save route for chat.reply" }).click();
    await row("chat.reply")
      .getByRole("alert")
      .getByText(/^The route couldn't be changed\./)
      .waitFor();
    expect(await row("chat.reply").getAttribute("data-pending")).toBe("true");
    expect(await row("chat.reply").getByLabel("Model for chat.reply").inputValue()).toBe("gpt-s");
    await row("chat.reply").getByRole("button", { name: "Discard changes to chat.reply" }).click();
    expect(await row("chat.reply").getAttribute("data-pending")).toBeNull();
  });

  it("a locked, unpriced task says so and its model cannot be changed", async () => {
    expect(await row("memory.embed").innerText()).toContain("Model locked: changing it would orphan stored data");
    expect(await row("memory.embed").innerText()).toContain("Unpriced model id");
    expect(await row("memory.embed").getByLabel("Model for memory.embed").isDisabled()).toBe(true);
  });

  it("the comparison marks only the undominated models as the front, and picking one makes the row pending", async () => {
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    const chart = page.locator('[data-part="pareto"]');
    const marks = await chart
      .locator("button[data-model]")
      .evaluateAll((list) =>
        list.map(
          (b) => `${(b as HTMLElement).dataset.model} ${b.textContent?.endsWith("Dominated") ? "dominated" : "front"}`,
        ),
      );
    expect(marks.sort()).toEqual(["cl-m dominated", "gpt-l front", "gpt-m front", "gpt-s front"]);
    await chart.locator('button[data-model="gpt-l"]').click();
    expect(await row("chat.reply").getByLabel("Model for chat.reply").inputValue()).toBe("gpt-l");
    expect(await row("chat.reply").getAttribute("data-pending")).toBe("true");
  });

  it("notes the picked model's output scale at the chosen effort only when it is off 1 by 0.05 or more", async () => {
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    const chart = page.locator('[data-part="pareto"]');
    const note = chart.locator('[data-part="output-scale"]');
    await chart.locator('button[data-model="gpt-l"]').click();
    // At medium effort gpt-l's scale is 1.03: nothing to say.
    expect(await note.count()).toBe(0);
    await row("chat.reply").getByLabel("Effort for chat.reply").selectOption("high");
    expect(await note.innerText()).toBe("Output scale at high effort: ×1.60");
    await chart.locator('button[data-model="gpt-m"]').click();
    await expect.poll(() => note.count()).toBe(0);
  });

  it("orders by 30-day cost or by area, and the header totals every task", async () => {
    const order = () => page.locator("tr[data-task]").evaluateAll((r) => r.map((x) => (x as HTMLElement).dataset.task));
    expect(await order()).toEqual(["memory.embed", "chat.reply", "chat.title"]);
    expect(await page.locator('[data-part="route-totals"]').innerText()).toMatch(
      /^24h: 16 calls, \$0\.75 · 30d: 400 calls, \$14\.50 · as of /,
    );
    await page.getByRole("button", { name: "By area" }).click();
    expect(await order()).toEqual(["chat.reply", "chat.title", "memory.embed"]);
    expect(await page.locator("tr[data-area]").allInnerTexts()).toEqual(["chat", "memory"]);
  });

  it("the drawer charts 30 days, prices them on the other models, and lists recent calls and route changes", async () => {
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    const drawer = page.getByRole("complementary", { name: "Details of chat.reply" });
    const cost = drawer.locator('[data-part="day-bars"][data-title="Cost per day"]');
    await cost.waitFor();
    // One bar a day, the missing days at zero, today's the tallest.
    expect(await cost.locator("rect").count()).toBe(30);
    const heights = await cost.locator("rect").evaluateAll((r) => r.map((x) => Number(x.getAttribute("height"))));
    expect(heights.filter((h) => h > 0)).toHaveLength(2);
    expect(heights.at(-1)).toBe(Math.max(...heights));
    expect(await drawer.getByRole("img", { name: /^Calls per day: 22 over 30 days, at most 12 a day$/ }).count()).toBe(
      1,
    );
    // 30 days cost $4.50 on gpt-m (blended 1.75); gpt-s (blended 0.35) would have cost a fifth.
    const projected = drawer.locator('[data-part="projection"]');
    expect(await projected.locator('[data-model="gpt-s"]').innerText()).toBe("gpt-s: $0.900");
    expect(await projected.locator('[data-model="gpt-m"]').innerText()).toBe("gpt-m: $4.50 (running)");
    expect(await drawer.locator('[data-part="recent-calls"] li').innerText()).toMatch(/ · gpt-m · \$0\.012$/);
    expect(await drawer.locator('[data-part="route-changes"]').count()).toBe(0);

    await row("chat.reply").getByLabel("Model for chat.reply").fill("gpt-l");
    await row("chat.reply").getByRole("button", { name: "Save route for chat.reply" }).click();
    await expect.poll(() => row("chat.reply").getAttribute("data-pending")).toBeNull();
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    await drawer
      .locator('[data-part="route-changes"]')
      .getByText(/pinned gpt-l at medium by Admin$/)
      .waitFor();
    // A locked task prices nothing else.
    await row("memory.embed").getByRole("button", { name: "memory.embed" }).click();
    await page
      .getByRole("complementary", { name: "Details of memory.embed" })
      .locator('[data-part="day-bars"]')
      .first()
      .waitFor();
    expect(fake.requests("GET", "/api/admin/llm-routes/memory.embed/projection")).toHaveLength(0);
  });

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("at %i px, %s: no serious axe finding, the drawer's figures in", async (width, scheme) => {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: 800 });
    await row("chat.reply").getByRole("button", { name: "chat.reply", exact: true }).click();
    await page.locator('[data-part="pareto"]').waitFor();
    await page.locator('[data-part="projection"]').waitFor();
    await page.locator('[data-part="recent-calls"]').waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  });
});
