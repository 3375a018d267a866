// The meeting review over the chat, against the fake service's meeting drafts: what the draft
// changes, an edit in the draft's own time zone, and applying it (with an apply that never got
// its answer).
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installCalendar } from "../../tests/fake-service/calendar.mjs";
import { openChat, requestBodies, useChatSession } from "./chat-harness";
import { fake, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "calendar", "31d9e0b7c4"].join("_");
const session = useChatSession(TOKEN);
let page: Page;
let calendar: {
  put(d: Record<string, unknown>): void;
  failNextApply(s: number): void;
  drafts: Map<string, Record<string, unknown>>;
};
beforeEach(() => {
  ({ page } = session);
  calendar = installCalendar(fake);
});

const review = () => page.locator('[data-component="CalendarDraftReview"]');
const content = {
  title: "Sync",
  start: "2026-03-05T17:00:00Z",
  end: "2026-03-05T17:30:00Z",
  timezone: "Europe/Paris",
  attendees: ["bo@x.example"],
};

describe("meeting review", () => {
  it("shows a change, edits its start in the draft's zone keeping the untouched end, and applies it", async () => {
    calendar.put({ id: "c1", content, before: { title: "Old sync", start: { dateTime: "2026-03-04T17:00:00Z" } } });
    await openChat(page, "/chat?calendar=c1");
    await page.getByRole("heading", { name: "Review meeting changes" }).waitFor();
    const text = await review().innerText();
    expect(text).toContain("Calendar: ada@example.com");
    expect(text).toContain("Changes Old sync, previously");
    expect(text).toContain("(Europe/Paris)");
    expect(text).toContain("Guests: bo@x.example");

    await page.getByRole("button", { name: "Edit" }).click();
    expect(await review().getByLabel("Starts").inputValue()).toBe("2026-03-05T18:00");
    await review().getByLabel("Starts").fill("2026-03-05T18:15");
    await review().getByLabel("Guest emails, separated by commas").fill("bo@x.example, cy@x.example ,");
    await review().getByRole("button", { name: "Save and review" }).click();
    await review().getByText("Guests: bo@x.example, cy@x.example").waitFor();
    const [saved] = requestBodies("PUT", "/api/pelloch/calendar/drafts/c1") as { content: Record<string, unknown> }[];
    expect(saved!.content.start).toBe("2026-03-05T17:15:00.000Z");
    expect(saved!.content.end).toBe("2026-03-05T17:30:00Z");

    await page.getByRole("button", { name: "Apply to calendar" }).click();
    await review().getByText("Saved in Google Calendar.").waitFor();
    await review().getByText("Invitations were requested; guest acceptance is still separate.").waitFor();
    expect(await review().getByRole("link", { name: "Open meeting" }).getAttribute("href")).toBe(
      "https://calendar.example/event/1",
    );
    expect(requestBodies("POST", "/api/pelloch/calendar/drafts/c1/apply")).toEqual([{ version: 2, confirm: true }]);
  });

  it("an apply without an answer is unconfirmed: no Edit, and the same change is checked again", async () => {
    calendar.put({ id: "c1", content: { ...content, attendees: [] } });
    calendar.failNextApply(504);
    await openChat(page, "/chat?calendar=c1");
    await review().getByText("Only you").waitFor();
    await page.getByRole("button", { name: "Apply to calendar" }).click();
    await review().getByText("Google Calendar did not answer.").waitFor();
    await review()
      .getByText("The result hasn't been confirmed yet. Check this same change before making another.")
      .waitFor();
    expect(await page.getByRole("button", { name: "Edit" }).count()).toBe(0);
    await page.getByRole("button", { name: "Check this change" }).click();
    await review().getByText("Saved in Google Calendar.").waitFor();
    expect(fake.requests("POST", "/api/pelloch/calendar/drafts/c1/apply")).toHaveLength(2);
  });

  it("a draft that does not open offers a reload", async () => {
    fake.once("GET", "/api/pelloch/calendar/drafts/c1", { status: 500, json: { detail: "boom" } });
    calendar.put({ id: "c1", content });
    await openChat(page, "/chat?calendar=c1");
    await review().getByText("This meeting draft couldn't be opened.").waitFor();
    await review().getByRole("button", { name: "Reload meeting" }).click();
    await page.getByRole("button", { name: "Apply to calendar" }).waitFor();
  });
});
