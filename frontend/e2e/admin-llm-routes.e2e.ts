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

const TOKEN = ["sess", "admin", "77d0e3a9b1"].join("_");
const LLM = {
  tasks: [
    { task: "chat.reply", kind: "chat", providers: ["openai", "anthropic"], default_model: "gpt-m" },
    { task: "memory.embed", kind: "embedding", default_model: "emb-1", model_routable: false, priced: false },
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
  },
  usage: { "chat.reply": { calls_24h: 12, calls_7d: 80, calls_30d: 300, cost_30d: 4.5 } },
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
    await row("chat.reply").getByRole("button", { name: "chat.reply" }).click();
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

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("at %i px, %s: no serious axe finding", async (width, scheme) => {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: 800 });
    await row("chat.reply").getByRole("button", { name: "chat.reply" }).click();
    await page.locator('[data-part="pareto"]').waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  });
});
