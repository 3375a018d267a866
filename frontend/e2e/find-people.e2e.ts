// "Find my people" in Chromium against the fake service: the card written from pasted links and
// two answers, the page asking again while the service reads it, and saying hi to a match opening
// the direct conversation; a match the other person declined leaves the list.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { fakeMicrophone } from "./fake-audio";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount } from "../../tests/fake-service/account.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installPeople } from "../../tests/fake-service/people.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "people", "44b2"].join("_");
const USER = { id: "u1", name: "Ada Lovelace", username: "ada", email: "ada@example.test", has_app_access: true };
const GRACE = { id: "u2", name: "Grace Hopper", username: "grace" };

interface People {
  cards: Array<Record<string, unknown>>;
  responses: Array<{ id: string; action: string }>;
  ready(fields: Record<string, unknown>, matches: Array<Record<string, unknown>>): void;
}

let page: Page;
let people: People;
let dms: { push(userId: string, frame: Record<string, unknown>): void; openSockets(userId: string): number };

async function open(seed: Record<string, unknown> = {}, before?: (page: Page) => Promise<void>) {
  installAccount(fake, { token: TOKEN, user: USER, username: "ada" });
  dms = installDms(fake, {
    accounts: [
      { token: TOKEN, user: USER },
      { token: ["sess", "grace", "9"].join("_"), user: GRACE },
    ],
  });
  people = installPeople(fake, seed) as People;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  page = await context.newPage();
  await before?.(page);
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.goto(`${fake.origin}/social/people`);
  await page.locator('[data-component="FindMyPeople"]').waitFor();
}

const reads = () => fake.requests("GET", "/api/people/me").length;

beforeEach(() => {
  fake.reset();
});

describe("finding people", () => {
  it("writes a dictated answer after what was typed, and the card sends it", async () => {
    fake.on("POST", "/api/transcription/transcribe", { json: { text: "a loom compiler" } });
    await open({}, (p) => fakeMicrophone(p, { recognition: false }));
    const answer = page.getByRole("textbox", { name: "What are you learning or building right now?" });
    await answer.fill("Mostly");
    const say = page.getByRole("button", { name: "Say your answer" }).first();
    await say.click();
    await page.getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => answer.inputValue()).toBe("Mostly a loom compiler");
    await page.getByRole("button", { name: "Say your answer" }).first().waitFor();
    await page.getByRole("textbox", { name: "Paste a link or two" }).fill("ada.dev");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Find my people" }).click();
    await expect.poll(() => people.cards.length).toBe(1);
    expect(people.cards[0]).toMatchObject({ learning: "Mostly a loom compiler" });
  });

  it("writes the card from four of five pasted links and two answers, and asks again while it is read", async () => {
    await open();
    const links = page.getByRole("textbox", { name: "Paste a link or two" });
    await links.focus();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text", "github.com/ada https://linkedin.com/in/ada, x.com/ada ada.dev extra.org");
      document.activeElement!.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    const chips = page.getByRole("list", { name: "Your links" }).getByRole("listitem");
    await expect
      .poll(() => chips.allInnerTexts())
      .toEqual(["github.com/ada", "linkedin.com/in/ada", "x.com/ada", "ada.dev"]);
    await page.getByRole("textbox", { name: "What are you learning or building right now?" }).fill(" A loom compiler ");
    await page.getByRole("textbox", { name: "Who are you hoping to meet?" }).fill("People who ship compilers");
    await page.getByRole("button", { name: "Find my people" }).click();
    await page.getByText("Reading what you gave us").waitFor();
    expect(people.cards).toEqual([
      {
        links: ["https://github.com/ada", "https://linkedin.com/in/ada", "https://x.com/ada", "https://ada.dev"],
        learning: "A loom compiler",
        looking_for: "People who ship compilers",
      },
    ]);
    const before = reads();
    await expect.poll(reads, { timeout: 6_000 }).toBeGreaterThan(before);
    people.ready({ headline: "Builds looms" }, [{ id: "m1", person: { id: "u2", display_name: "Grace Hopper" } }]);
    await page.getByRole("heading", { name: "Grace Hopper" }).waitFor({ timeout: 6_000 });
  });

  it("opens the direct conversation on say hi, and drops a match the other person declined", async () => {
    await open({
      card: { status: "ready", headline: "Builds looms" },
      matches: [
        { id: "m1", status: "proposed", person: { id: "u2", display_name: "Grace Hopper" } },
        { id: "m2", status: "proposed", person: { id: "u3", display_name: "Alan Turing" } },
      ],
    });
    await page.getByRole("heading", { name: "Alan Turing" }).waitFor();
    await expect.poll(() => dms.openSockets("u1"), { timeout: 10_000 }).toBeGreaterThan(0);
    dms.push("u1", {
      type: "people.match.connected",
      match: { id: "m2", status: "declined", person: { id: "u3", display_name: "Alan Turing" } },
    });
    await expect.poll(() => page.locator('[data-match="m2"]').count()).toBe(0);
    expect(await page.locator("[data-match]").count()).toBe(1);

    await page.getByRole("button", { name: "Say hi to Grace" }).click();
    await page.waitForURL(/\/chat\/dm\/[^/]+$/);
    expect(people.responses).toEqual([{ id: "m1", action: "say_hi" }]);
    expect(fake.requests("POST", "/api/dms/conversations").map((r) => JSON.parse(r.body))).toEqual([
      { recipient_id: "u2" },
    ]);
    await page.locator('[data-component="DirectMessagesScreen"]').waitFor();
  });
});
