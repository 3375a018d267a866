// New mail toasts in the main window against the fake's arrivals model: each arrival toasts once
// in a page's life, the arrivals read are acknowledged, a pushed event or the window's focus makes
// a check, and only web addresses become the toast's action.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installMailArrivals } from "../../tests/fake-service/mail-arrivals.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com|mail\.example\.test/.test(url) });

const TOKEN = ["sess", "mail", "0c9e3b71aa"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };

interface Model {
  arrive(arrival: Record<string, unknown>): void;
  acknowledged: string[];
  reads: number;
  ackFailures: number;
}

async function open(setup: (mail: Model) => void = () => {}) {
  fake.signIn({ token: TOKEN, user: USER });
  const events = fake.eventStream("/api/events");
  const mail = installMailArrivals(fake) as Model;
  setup(mail);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  const page = await context.newPage();
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}/settings`);
  return { page, mail, events };
}

const toasts = (page: Page) => page.locator('[data-component="Toast"]');

describe("mail arrivals", () => {
  it("toasts each arrival at start and acknowledges them", async () => {
    const { page, mail } = await open((m) => {
      m.arrive({ id: "m1", message: "Ana replied about Friday", url: "https://mail.example.test/m1" });
      m.arrive({ id: "m2", url: "https://mail.example.test/m2" });
    });
    await toasts(page).getByText("Ana replied about Friday").waitFor();
    await toasts(page).getByText("You have a new email").waitFor();
    await toasts(page).getByRole("button", { name: "Open", exact: true }).waitFor();
    await toasts(page).getByRole("button", { name: "Open email" }).waitFor();
    await expect.poll(() => mail.acknowledged).toEqual(["m1", "m2"]);
  });

  it("shows an arrival once even when it comes back unacknowledged", async () => {
    const { page, mail, events } = await open((m) => {
      m.ackFailures = 1;
      m.arrive({ id: "m1", message: "First" });
    });
    await toasts(page).getByText("First").waitFor();
    await expect.poll(() => events.opened).toBeGreaterThan(0);
    mail.arrive({ id: "m2", message: "Second" });
    events.push({ type: "personal_mail:arrivals" });
    await toasts(page).getByText("Second").waitFor();
    await expect.poll(() => mail.acknowledged).toEqual(["m1", "m2"]);
    expect(await toasts(page).getByText("First").count()).toBe(1);
  });

  it("checks again on focus, and links only web addresses", async () => {
    const { page, mail } = await open();
    await expect.poll(() => mail.reads).toBeGreaterThanOrEqual(1);
    const before = mail.reads;
    mail.arrive({ id: "m3", message: "Odd link", url: "javascript:alert(1)" });
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await toasts(page).getByText("Odd link").waitFor();
    expect(mail.reads).toBeGreaterThan(before);
    expect(await toasts(page).getByRole("button", { name: "Open" }).count()).toBe(0);
  });

  it("opens the mail and dismisses its toast; an ordinary toast leaves after 15 s, an urgent one stays", async () => {
    const { page } = await open((m) => {
      m.arrive({ id: "m1", message: "Ordinary" });
      m.arrive({ id: "m2", message: "Urgent", urgent: true });
      m.arrive({ id: "m3", message: "Linked", url: "https://mail.example.test/m3" });
    });
    await page.clock.install();
    await page.reload();
    await toasts(page).getByText("Linked").waitFor();
    const popup = page.waitForEvent("popup");
    await toasts(page).filter({ hasText: "Linked" }).getByRole("button", { name: "Open" }).click();
    await popup;
    await toasts(page).filter({ hasText: "Linked" }).waitFor({ state: "detached" });
    await page.waitForSelector('[data-component="FirstScreenCurtain"]', { state: "detached" });
    await pauseClock(page);
    await page.clock.runFor(14_000);
    expect(await toasts(page).filter({ hasText: "Ordinary" }).count()).toBe(1);
    await page.clock.runFor(2_000);
    await toasts(page).filter({ hasText: "Ordinary" }).waitFor({ state: "detached" });
    expect(await toasts(page).filter({ hasText: "Urgent" }).count()).toBe(1);
  });
});
