// What the main page does for the desktop agent at launch: the two keys handed to the shell, and
// the agent switched on for a signed-in user unless they opted out or a permission is missing.
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, waitFor, webFonts, withShell } from "./harness";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const token = ["sess", "agent", "0a1b2c3d4e5f6789"].join("_");
const member = { id: "u1", name: "Ada", email: "ada@example.test", has_app_access: true, requires_app_access: true };
const granted = { accessibility: true, screen_recording: true, platform_supported: true };

async function launchMain(storage: Partial<Record<string, string>>, answers: Record<string, unknown> = {}) {
  fake.signIn({ token, user: member });
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  const shell = await withShell(context, {
    answers: {
      get_session_token: () => token,
      check_agent_status: () => false,
      check_macos_permissions: () => granted,
      set_agent_hotkey: ({ spec }: { spec: unknown }) => spec,
      set_advance_keybind: ({ spec }: { spec: unknown }) => spec,
      ...answers,
    },
  });
  const page = await context.newPage();
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem("__seeded")) return;
    for (const [key, value] of Object.entries(entries)) if (value !== undefined) localStorage.setItem(key, value);
    sessionStorage.setItem("__seeded", "1");
  }, storage);
  await page.goto(`${fake.origin}/`);
  await page.locator('[data-component="App"][data-status="authenticated"]').waitFor();
  return { shell, page };
}

describe("the agent keys at launch", () => {
  const stored = { cmd: false, ctrl: true, shift: false, alt: true, code: "KeyJ" };
  it.each([
    {
      name: "no stored keys give the defaults",
      storage: {},
      summon: { cmd: true, ctrl: false, shift: true, alt: false, code: "Space" },
      advance: { cmd: true, ctrl: false, shift: false, alt: false, code: "ArrowRight" },
    },
    {
      name: "a summon key without code falls back while the advance key is kept",
      storage: { "orrivale.agent.keybinds.v1": JSON.stringify({ summon: { cmd: true }, advance: stored }) },
      summon: { cmd: true, ctrl: false, shift: true, alt: false, code: "Space" },
      advance: stored,
    },
  ])("$name", async ({ storage, summon, advance }) => {
    const { shell } = await launchMain(storage);
    await waitFor(() => shell.calls("set_advance_keybind").length === 1);
    expect(shell.calls("set_agent_hotkey").map((c) => c.args)).toEqual([{ spec: summon }]);
    expect(shell.calls("set_advance_keybind").map((c) => c.args)).toEqual([{ spec: advance }]);
  });
});

describe("switching the agent on at launch", () => {
  it.each([
    { name: "not opted out", storage: {}, answers: {}, enables: true },
    { name: "opted in", storage: { "orrivale.agent.enabledPref": "1" }, answers: {}, enables: true },
    { name: "opted out", storage: { "orrivale.agent.enabledPref": "0" }, answers: {}, enables: false },
    {
      name: "opted out but just restarted for the permissions",
      storage: { "orrivale.agent.enabledPref": "0", "orrivale.agent.autoEnableAfterRestart": "1" },
      answers: {},
      enables: true,
    },
    {
      name: "a permission missing",
      storage: {},
      answers: { check_macos_permissions: () => ({ ...granted, screen_recording: false }) },
      enables: false,
    },
    {
      name: "permissions missing where the platform has none to give",
      storage: {},
      answers: {
        check_macos_permissions: () => ({ accessibility: false, screen_recording: false, platform_supported: false }),
      },
      enables: true,
    },
    { name: "already on", storage: {}, answers: { check_agent_status: () => true }, enables: false },
  ])("$name", async ({ storage, answers, enables }) => {
    const { shell, page } = await launchMain(storage, answers);
    await waitFor(() => shell.calls("set_advance_keybind").length === 1);
    if (enables) await waitFor(() => shell.calls("enable_agent").length === 1);
    else await page.waitForTimeout(500);
    expect(shell.calls("enable_agent").map((c) => c.args)).toEqual(enables ? [{ userId: "u1" }] : []);
    expect(shell.calls("open_agent_island")).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("orrivale.agent.autoEnableAfterRestart"))).toBeNull();
  });
});

describe("coming back from the companion", () => {
  it("follows a route of this application, takes its report, and ignores another host's", async () => {
    const { shell, page } = await launchMain({});
    await page.waitForURL(/\/chat\/gen-1$/);
    await waitFor(() => shell.calls("plugin:event|listen").some((c) => c.args.event === "pelloch-return-to"));
    // Another host's route is not followed, and no report is taken for it.
    const foreign = JSON.stringify({ route: "//evil.example/x", report: "Sent" });
    await page.evaluate((value) => localStorage.setItem("mentor_cursor_report", value), foreign);
    await shell.emit("pelloch-return-to", "//evil.example/x");
    await page.waitForTimeout(200);
    expect(new URL(page.url()).pathname).toBe("/chat/gen-1");
    expect(await page.evaluate(() => localStorage.getItem("mentor_cursor_report"))).toBe(foreign);

    await page.evaluate(() =>
      localStorage.setItem("mentor_cursor_report", JSON.stringify({ route: "/settings", report: "Exported" })),
    );
    await shell.emit("pelloch-return-to", "/settings");
    await page.waitForURL(/\/settings$/);
    expect(await page.evaluate(() => localStorage.getItem("mentor_cursor_report"))).toBeNull();
  });
});
