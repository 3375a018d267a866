// The signed-in end of onboarding in Chromium against the fake service: the plan review's cards
// (plan, calendar, identity) and the arrival at the first path, with the onboarding conversation
// beside it, refinements sent as steers, the path's events, and the finish through the identity step.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { seriousAxeFindings } from "./axe";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { serveWelcome, type FakeCalendar, type Paths } from "./welcome-world";

useBrowserSuite({ mayBlock: webFonts });

let page: Page;
let paths: Paths;
let pathId: string;
let sessionId: string;
let calendar: FakeCalendar;

beforeEach(async () => {
  ({ paths, pathId, sessionId, calendar } = await serveWelcome(fake, context));
  page = await context.newPage();
  page.setDefaultTimeout(8_000);
  await page.emulateMedia({ reducedMotion: "reduce" });
});

const composer = () => page.getByRole("textbox", { name: "Refine the plan" });
const conversation = () => page.getByRole("list", { name: "Conversation" });

/** The slot button of day `day` (0 today) and half-hour row `row` (0 at 9:00) of the week shown. */
const slot = (day: number, row: number) => page.locator(`[data-slot-day="${day}"][data-slot-row="${row}"]`);

async function dragSlots(from: [number, number], to: [number, number]) {
  const a = (await slot(...from).boundingBox())!;
  const b = (await slot(...to).boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 4 });
  await page.mouse.up();
}

/** Gone home (which may go on to the general chat). */
const leftWelcome = () => page.waitForURL((url) => !url.pathname.startsWith("/welcome"));

const pressed = () => page.locator('[data-component="AvailabilityGrid"] [aria-pressed="true"]');

async function finishUpToCalendar() {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${fake.origin}/welcome/plan`);
  await page.getByRole("region", { name: "Your first path" }).waitFor();
  await page.getByRole("button", { name: "Finish up" }).click();
  await page.getByRole("region", { name: "Your calendar" }).waitFor();
}

describe("the plan review's cards", () => {
  it("marks the free hours on the grid, confirms them and has the invites sent, then finishes through identity", async () => {
    await finishUpToCalendar();
    expect(await page.getByRole("progressbar", { name: "Onboarding progress" }).getAttribute("aria-valuenow")).toBe(
      "84",
    );
    await page.getByText("Week 1 of 12").waitFor();
    await page.getByText("Drag across the hours you are free.").waitFor();

    // Two days from 9:00 to 10:00, then a drag from a filled slot clears its whole rectangle.
    await dragSlots([0, 0], [1, 1]);
    expect(await pressed().count()).toBe(4);
    await page.getByText("2 hours marked.").waitFor();
    await dragSlots([1, 1], [2, 0]);
    expect(await pressed().count()).toBe(2);
    await page.getByText("1 hour marked.").waitFor();
    // Keyboard: Space fills one more slot.
    await slot(3, 5).focus();
    await page.keyboard.press("Space");
    await page.getByText("1 hour 30 minutes marked.").waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);

    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByText("Availability confirmed.").waitFor();
    await expect.poll(() => calendar.availability.length).toBe(1);
    const keys = await pressed().evaluateAll((cells) => cells.map((c) => (c as HTMLElement).dataset.slot));
    const zone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(calendar.availability[0]).toEqual({ session: sessionId, slots: [...keys].sort(), timezone: zone });
    expect(keys[0]).toMatch(/^\d{4}-\d{2}-\d{2}T09:00$/);

    // No address on file: the service asks for one; a wrong one is refused before sending.
    await page.getByRole("button", { name: "Email me the invites" }).click();
    const address = page.getByLabel("Where to send the invites");
    await address.fill("ada at home");
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page.getByText("That doesn't look like an email address.").waitFor();
    await address.fill("ada@example.test");
    await page.getByRole("button", { name: "Send", exact: true }).click();
    await page
      .getByText("Sent to ada@example.test. Open the invitation and accept it, and those hours are yours.")
      .waitFor();
    expect(calendar.invites).toEqual([expect.objectContaining({ email: "ada@example.test", slots: [...keys].sort() })]);

    await page.getByRole("button", { name: "Skip" }).click();
    expect(await page.getByRole("progressbar", { name: "Onboarding progress" }).getAttribute("aria-valuenow")).toBe(
      "94",
    );
    // Back to the calendar and forward again to the card already reached.
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("region", { name: "Your calendar" }).waitFor();
    await page.getByRole("button", { name: "Forward" }).click();
    await page.getByRole("button", { name: "Skip" }).click();
    await leftWelcome();
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.sessionId"))).toBe(null);
  });

  it("describes a connected calendar's preview, books what fits and asks again for what did not", async () => {
    calendar.connected = true;
    calendar.preview = {
      slots: [
        { start: "2027-01-04T18:00:00Z", end: "2027-01-04T18:45:00Z" },
        { start: "2027-01-06T18:00:00Z", end: "2027-01-06T18:45:00Z" },
      ],
      title: "Welding practice",
      per_week: 3,
      minutes: 45,
      weeks: 12,
    };
    calendar.schedules.push({ created: 3, missed: 2 }, { created: 2, missed: 0 });
    await finishUpToCalendar();
    const sentence =
      "3 times a week, 45 minutes at a time, for 12 weeks. Here is where that fits around what you already have on, ending before 10pm. Everything goes in as “Welding practice”.";
    await page.getByText(sentence).waitFor();
    expect(calendar.previews).toBe(1);
    await page.getByRole("button", { name: "Block out these times" }).click();
    await page.getByText("Only 3 of 5 sessions could be added - try again to book the rest.").waitFor();
    await expect.poll(() => calendar.previews).toBe(2);
    await page.getByRole("button", { name: "Block out these times" }).click();
    await page.getByText("Your week is set").waitFor();
    await page
      .getByText(
        "2 sessions are blocked out in Google Calendar as “Welding practice”. Move them whenever you like - they are yours now.",
      )
      .waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.getByRole("button", { name: "Nearly there" }).click();
    expect(await page.getByRole("progressbar", { name: "Onboarding progress" }).getAttribute("aria-valuenow")).toBe(
      "94",
    );
  });

  it("back from the plan sets the intro pending again and returns to the start", async () => {
    await page.goto(`${fake.origin}/welcome/plan`);
    await page.getByRole("region", { name: "Your first path" }).waitFor();
    await page.getByRole("button", { name: "Back" }).click();
    await page.waitForURL(`${fake.origin}/`);
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.introPending"))).toBe("1");
  });
});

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
    await leftWelcome();
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.sessionId"))).toBe(null);
  });

  it("says a path that is not there", async () => {
    await page.goto(`${fake.origin}/welcome/nope`);
    await page.getByRole("alert").getByText("This orrivale isn't here any more.").waitFor();
  });
});
