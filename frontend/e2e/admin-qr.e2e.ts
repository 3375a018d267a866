// QR-code links in Chromium against the fake's archive: the review's preview waits 250 ms after
// the last change and cancels the one before, the body leaves out its empty parts, and the
// archive's removal takes a second press.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { ADMIN, serveAdminPages } from "./admin-setup";
import { context, fake, pauseClock, useBrowserSuite, webFonts } from "./harness";
import { seriousAxeFindings } from "./axe";
// @ts-expect-error plain JavaScript module of the fake service
import { installAdmin } from "../../tests/fake-service/admin.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "admin", "9e7a1b0c44"].join("_");
const CODES = [
  { url: "https://example.test/old", label: "Old poster" },
  { url: "https://example.test/fair", label: "Fair", track_visits: true },
];

let page: Page;
let qr: { codes(): Array<{ id: string; url: string; track_visits: boolean }> };

beforeEach(async () => {
  await serveAdminPages(TOKEN);
  qr = installAdmin(fake, { token: TOKEN, admin: ADMIN, qr: { codes: CODES } }).qr;
  page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
});

const previews = () =>
  fake.requests("POST", "/api/admin/link-qr/preview").map((r) => JSON.parse(r.body) as Record<string, unknown>);
const dialog = () => page.getByRole("dialog", { name: "Review the QR code" });

describe("QR-code links", () => {
  it("previews 250 ms after the last change, cancelling the one still running", async () => {
    await page.clock.install();
    await page.goto(`${fake.origin}/admin/qr-codes`);
    await page.locator("[data-qr-id]").first().waitFor();
    await page.getByLabel("Link", { exact: true }).fill("https://example.test/new");
    // With the clock stopped, a start-up curtain still up would stay and take the click.
    await page.waitForSelector('[data-component="FirstScreenCurtain"]', { state: "detached" });
    await pauseClock(page);
    await page.getByRole("button", { name: "Generate QR" }).click();
    // Rendering may itself wait on the paused timers: a millisecond lets the review open.
    while (!(await dialog().isVisible())) await page.clock.runFor(1);
    await page.clock.runFor(200);
    expect(previews()).toHaveLength(0);
    // The first preview is held by the service, so the next change finds it running.
    fake.once("POST", "/api/admin/link-qr/preview", { status: 200, delayMs: 60_000, body: "" });
    await page.clock.runFor(100);
    await expect.poll(() => previews().length).toBe(1);
    const cancelled = page.waitForEvent("requestfailed", (r) => r.url().endsWith("/api/admin/link-qr/preview"));
    await dialog().getByLabel("Printed label").fill("Spring");
    await page.clock.runFor(100);
    await dialog().getByLabel("Printed label").fill("Spring fair");
    await page.clock.runFor(200);
    expect((await cancelled).failure()?.errorText).toMatch(/abort/i);
    expect(previews()).toHaveLength(1);
    await page.clock.runFor(100);
    await dialog().locator('[data-part="preview"]').waitFor();
    expect(previews()).toHaveLength(2);
    expect(previews()[1]).toEqual({
      url: "https://example.test/new",
      label: "Spring fair",
      style: {
        show_url: true,
        label: { size: 22, bold: false, italic: false },
        url: { size: 18, bold: false, italic: false },
      },
    });
  });

  it("adds a tracked code with a tracking code and reads it back in the archive", async () => {
    await page.goto(`${fake.origin}/admin/qr-codes`);
    await page.getByLabel("Link", { exact: true }).fill("https://example.test/tracked");
    await page.getByLabel("Private label", { exact: true }).fill("desk 4");
    await page.getByRole("button", { name: "Generate QR" }).click();
    await dialog().getByLabel("Track visits").check();
    await dialog().getByRole("button", { name: "Add to archive" }).click();
    await expect.poll(() => page.locator("[data-qr-id]").count()).toBe(3);
    const [sent] = fake
      .requests("POST", "/api/admin/link-qr")
      .map((r) => JSON.parse(r.body) as Record<string, unknown>);
    expect(sent).toMatchObject({ url: "https://example.test/tracked", private_label: "desk 4", track_visits: true });
    expect(sent!.tracking_code).toMatch(/^[a-z0-9]{12}$/);
    expect(sent).not.toHaveProperty("label");
    expect(await page.locator("[data-qr-id]").first().innerText()).toContain("desk 4");
  });

  it("removal takes a second press; a tracked code is archived the same way", async () => {
    await page.goto(`${fake.origin}/admin/qr-codes`);
    const old = page.locator('[data-qr-id="qr1"]');
    await old.getByRole("button", { name: "Remove" }).click();
    expect(fake.requests("DELETE")).toHaveLength(0);
    await old.getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => qr.codes().map((c) => c.id)).toEqual(["qr2"]);
    await expect.poll(() => old.count()).toBe(0);
    expect(await page.locator('[data-qr-id="qr2"]').getByRole("button", { name: "Archive" }).count()).toBe(1);
  });

  it.each([
    [360, "dark"],
    [1280, "light"],
  ] as const)("at %i px, %s: the archive and the review, no serious axe finding", async (width, scheme) => {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: 800 });
    await page.goto(`${fake.origin}/admin/qr-codes`);
    await page.getByLabel("Link", { exact: true }).fill("https://example.test/x");
    await page.getByRole("button", { name: "Generate QR" }).click();
    await dialog().locator('[data-part="preview"]').waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
  });
});
