// The arrival after the plan review in Chromium against the fake service: the first path with
// the onboarding conversation beside it, refinements sent as steers, the path's events, and the
// finish through the identity step.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installOnboarding } from "../../tests/fake-service/onboarding.mjs";
import { seriousAxeFindings } from "./axe";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { serveMembers } from "./members";

useBrowserSuite({ mayBlock: webFonts });

interface Paths {
  seed(fields: unknown): string;
  outline(id: string, milestones: unknown[]): void;
  addLessons(id: string, lessons: unknown[]): void;
  replan(id: string, milestones: unknown[]): void;
  push(id: string, event: unknown): void;
  get(id: string): { steers?: string[] };
}

const TOKEN = ["sess", "arrival", "0123456789"].join("_");
const ada = { id: "u7", name: "Ada Lovelace", email: "ada@example.test", has_app_access: true };

let page: Page;
let paths: Paths;
let pathId: string;
let sessionId: string;

beforeEach(async () => {
  serveMembers([{ token: TOKEN, user: ada }]);
  paths = installLearningPaths(fake) as Paths;
  const onboarding = installOnboarding(fake) as {
    sessions: Map<string, { messages: unknown[]; plan: unknown; stage: string }>;
  };
  sessionId = (
    (await (await fetch(`${fake.origin}/api/onboarding/sessions`, { method: "POST" })).json()) as {
      session_id: string;
    }
  ).session_id;
  const held = onboarding.sessions.get(sessionId)!;
  held.stage = "claimed";
  held.messages = [{ id: 1, role: "user", text: "I want to weld at home" }];
  held.plan = { kind: "path", timing: { span: "3 months" }, steps: [] };

  pathId = paths.seed({ goal_text: "Weld at home", status: "active" });
  paths.outline(pathId, [{ title: "Safety", summary: "Start with the kit and the sparks." }]);
  paths.addLessons(pathId, [
    { title: "Why welding works", kind: "opening" },
    { title: "First beads", batch_index: 0, order_index: 0 },
  ]);
  fake.on("GET", /^\/api\/onboarding\/sessions\/[^/]+\/profile-seed$/, { status: 404, json: { detail: "Not Found" } });
  await context.addInitScript(
    ([token, id]) => {
      localStorage.setItem("orrivale_user_id", "u7");
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token!);
      localStorage.setItem("orrivale.onboarding.sessionId", id!);
    },
    [TOKEN, sessionId],
  );
  page = await context.newPage();
  page.setDefaultTimeout(8_000);
  await page.emulateMedia({ reducedMotion: "reduce" });
});

const composer = () => page.getByRole("textbox", { name: "Refine the plan" });
const conversation = () => page.getByRole("list", { name: "Conversation" });

describe("the arrival", () => {
  it("shows the path with the onboarding talk, steers by text and follows the re-plan to its end", async () => {
    await page.goto(`${fake.origin}/welcome/${pathId}`);
    await conversation().getByText("I want to weld at home").waitFor();
    await conversation()
      .getByText(/^First draft complete\./)
      .waitFor();
    await conversation().getByText("Plan created · 2 steps · 3 months").waitFor();
    await page.getByRole("heading", { name: "Weld at home" }).waitFor();
    await page.getByText("2 checkpoints · 1 waypoints").waitFor();
    await page.getByText("Start with the kit and the sparks.").waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);

    await composer().fill("Make it shorter");
    await composer().press("Enter");
    await conversation().getByText("On it - I'm folding that into the plan.").waitFor();
    expect(paths.get(pathId).steers).toEqual(["Make it shorter"]);
    await page.getByText("Pelloch is reworking the plan…").waitFor();

    // The new version ends the re-plan and the path is read again.
    paths.replan(pathId, [{ title: "Safety", summary: "A shorter road to the first weld." }]);
    await page.getByText("A shorter road to the first weld.").waitFor();
    expect(await page.getByText("Pelloch is reworking the plan…").count()).toBe(0);

    // A re-plan that fails without a reason.
    paths.push(pathId, { type: "lp4:steer", tier: 2, status: "working" });
    await page.getByText("Pelloch is reworking the plan…").waitFor();
    paths.push(pathId, { type: "lp4:steer", tier: 2, status: "failed" });
    await conversation().getByText("That reshape didn't take - tell me again?").waitFor();
    expect(await page.getByText("Pelloch is reworking the plan…").count()).toBe(0);

    fake.on("POST", `/api/lp4/paths/${pathId}/steer`, { status: 500, json: { detail: "down" } });
    await composer().fill("Go deeper");
    await page.getByRole("button", { name: "Send" }).click();
    await conversation().getByText("That didn't go through - tell me again?").waitFor();
    await conversation().getByText("Go deeper").waitFor();
  });

  it("prefills the composer from the add menu, the chips and a step's refine", async () => {
    await page.goto(`${fake.origin}/welcome/${pathId}`);
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("group", { name: "Add" }).getByRole("button", { name: "Topic to learn" }).click();
    await expect.poll(() => composer().inputValue()).toBe("Add a step about ");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("arrival-composer");
    await page.getByRole("list", { name: "Change the plan" }).getByRole("button", { name: "3 months" }).click();
    await expect.poll(() => composer().inputValue()).toBe("Change the timeline to ");
    await page.getByRole("button", { name: "Refine First beads" }).click();
    await expect.poll(() => composer().inputValue()).toBe(`Let's refine "First beads" - I'd like it to `);

    // Folded away, the panel keeps its toggle; refining opens it again.
    await page.getByRole("button", { name: "Hide the conversation" }).click();
    expect(await conversation().count()).toBe(0);
    await page.getByRole("button", { name: "Refine Why welding works" }).click();
    await conversation().waitFor();
  });

  it("finishes up through the identity step, forgets the onboarding session and goes home", async () => {
    await page.goto(`${fake.origin}/welcome/${pathId}`);
    await page.getByRole("button", { name: "Finish up" }).click();
    const sheet = page.getByRole("dialog", { name: "Is this you?" });
    await sheet.getByRole("button", { name: "Skip" }).click();
    await page.waitForURL(`${fake.origin}/`);
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.sessionId"))).toBe(null);
  });

  it("says a path that is not there", async () => {
    await page.goto(`${fake.origin}/welcome/nope`);
    await page.getByRole("alert").getByText("This orrivale isn't here any more.").waitFor();
  });
});
