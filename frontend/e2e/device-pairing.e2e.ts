// Connecting other things to the account: a sync device's sign-in code approved on
// /connect-device, and the browser extension paired on /connect/chrome, against the fake's model.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
// @ts-expect-error plain JavaScript module of the fake service
import { installIntegrations } from "../../tests/fake-service/integrations.mjs";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const TOKEN = ["sess", "pair", "4c1d9e0a7b"].join("_");
const USER = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true };

interface Model {
  pairing(code: string, fields: { name: string; platform?: string }): void;
  approved: string[];
  chromePairings: Array<{ nonce: string; name: string; extension_id: string; grant: unknown }>;
  fail(method: string, path: string, status: number, detail?: string): void;
}

interface Setup {
  /** What the stand-in for the extension's runtime messaging answers; without it there is none. */
  extensionReply?: unknown;
  /** A status the pairing request answers once. */
  pairingFails?: number | null;
}

async function open(path: string, setup: Setup = {}): Promise<{ page: Page; model: Model }> {
  fake.signIn({ token: TOKEN, user: USER });
  const model = installIntegrations(fake) as Model;
  if (setup.pairingFails) model.fail("POST", "/api/chrome/pairings", setup.pairingFails);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, TOKEN);
  if ("extensionReply" in setup) await context.addInitScript(installFakeRuntime, setup.extensionReply);
  const page = await context.newPage();
  await page.goto(`${fake.origin}${path}`);
  return { page, model };
}

const asked = (prefix: string) => fake.apiRequests().filter((r) => r.path.startsWith(prefix));

describe("approving a sync device", () => {
  it("looks the typed code up in capitals and approves that computer", async () => {
    const { page, model } = await open("/connect-device?code=%20abcd%20");
    model.pairing("ABCD", { name: "build-box", platform: "linux" });
    await page.getByRole("heading", { name: "Connect build-box?" }).waitFor();
    expect(asked("/api/sync-devices/").map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /api/sync-devices/pairings/ABCD",
    ]);
    await page.getByText("build-box (linux) wants to copy coding sessions").waitFor();
    await page.getByRole("button", { name: "Connect build-box" }).click();
    await page.getByRole("heading", { name: "build-box is connected" }).waitFor();
    expect(model.approved).toEqual(["ABCD"]);
  });

  it.each([
    { path: "/connect-device", text: "This link has no sign-in code. Run orrivale-sync login again.", requests: 0 },
    { path: "/connect-device?code=zzzz", text: "That code has expired.", requests: 1 },
  ])("refuses $path", async ({ path, text, requests }) => {
    const { page } = await open(path);
    await page.getByRole("heading", { name: "This sign-in code didn't work" }).waitFor();
    await page.getByText(text, { exact: true }).waitFor();
    expect(asked("/api/sync-devices/")).toHaveLength(requests);
  });

  it("stays on the page when the approval fails", async () => {
    const { page, model } = await open("/connect-device?code=EFGH");
    model.pairing("EFGH", { name: "ci" });
    fake.once("POST", "/api/sync-devices/pairings/EFGH/approve", { status: 500, json: { detail: "boom" } });
    await page.getByRole("button", { name: "Connect ci" }).click();
    await page.getByText("It didn't connect").waitFor();
    await page.getByText("That didn't work. Try again.").waitFor();
    expect(model.approved).toEqual([]);
  });
});

const NONCE = "0123456789abcdef0123";
const EXT = "abcdefghijklmnopabcdefghijklmnop";

/** A stand-in for the extension's runtime messaging: records what it gets and answers `reply`. */
function installFakeRuntime(reply: unknown) {
  const got: unknown[] = [];
  (window as unknown as { __extensionGot: unknown[] }).__extensionGot = got;
  (window as unknown as { chrome: unknown }).chrome = {
    runtime: {
      sendMessage(id: string, message: unknown, answer: (r: unknown) => void) {
        got.push({ id, message });
        setTimeout(() => answer(reply), 0);
      },
    },
  };
}

describe("pairing the browser extension", () => {
  it.each([
    { name: "a 15-digit nonce", query: `nonce=${"a".repeat(15)}&ext=${EXT}` },
    { name: "a nonce that is not hexadecimal", query: `nonce=${"g".repeat(20)}&ext=${EXT}` },
    { name: "an extension id with a letter past p", query: `nonce=${NONCE}&ext=${"q".repeat(32)}` },
    { name: "no extension id", query: `nonce=${NONCE}` },
  ])("refuses $name as incomplete before any request", async ({ query }) => {
    const { page } = await open(`/connect/chrome?${query}`, { extensionReply: { ok: true } });
    await page.getByRole("heading", { name: "This link is incomplete" }).waitFor();
    expect(asked("/api/chrome/")).toEqual([]);
  });

  it("hands the grant to the extension named in the link", async () => {
    const { page, model } = await open(
      `/connect/chrome?nonce=${NONCE}&ext=${EXT}&name=${encodeURIComponent("  Work Chrome  ")}`,
      { extensionReply: { ok: true } },
    );
    await page.getByRole("heading", { name: "Connected." }).waitFor();
    expect(model.chromePairings.map(({ nonce, name, extension_id }) => ({ nonce, name, extension_id }))).toEqual([
      { nonce: NONCE, name: "Work Chrome", extension_id: EXT },
    ]);
    expect(await page.evaluate(() => (window as unknown as { __extensionGot: unknown[] }).__extensionGot)).toEqual([
      { id: EXT, message: { type: "pelloch:pair", nonce: NONCE, grant: model.chromePairings[0]!.grant } },
    ]);
  });

  it.each([
    { name: "another browser", setup: {}, kind: "wrong-browser", pairs: 0 },
    { name: "a refused copy", setup: { extensionReply: { ok: true }, pairingFails: 403 }, kind: "refused", pairs: 0 },
    { name: "a failing service", setup: { extensionReply: { ok: true }, pairingFails: 502 }, kind: "failed", pairs: 0 },
    { name: "an extension that says no", setup: { extensionReply: { ok: false } }, kind: "unfinished", pairs: 1 },
  ])("ends $name as $kind", async ({ setup, kind, pairs }) => {
    const { page, model } = await open(`/connect/chrome?nonce=${NONCE}&ext=${EXT}`, setup);
    await page.getByRole("heading", { name: "This browser didn't connect" }).waitFor();
    expect(await page.locator("[data-outcome]").getAttribute("data-outcome")).toBe(kind);
    expect(model.chromePairings).toHaveLength(pairs);
  });
});
