// What the main page does for the desktop agent at launch: the two keys handed to the shell, and
// the agent switched on for a signed-in user unless they opted out or a permission is missing.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { context, fake, useBrowserSuite, waitFor, webFonts, withShell, type ShellShim } from "./harness";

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

describe("the agent follows who is signed in", () => {
  const bea = { ...member, id: "u2", name: "Bea", email: "bea@example.test" };
  const beaToken = ["sess", "agent", "bea", "0a1b2c3d4e5f"].join("_");

  it.each([
    {
      name: "a sign-out in another tab switches it off and closes its windows; the preference stays",
      otherTab: () => localStorage.setItem("orrivale_logged_out_at", String(Date.now())),
      calls: ["enable_agent", "disable_agent", "close_agent_island", "close_cursor_companion"],
      enabledFor: [{ userId: "u1" }],
    },
    {
      name: "another user signing in in another tab gets an agent started afresh for them",
      otherTab: (t: string) => {
        localStorage.setItem(`orrivale_session_token:${window.location.origin}`, t);
        localStorage.setItem("orrivale_user_id", "u2");
      },
      calls: ["enable_agent", "disable_agent", "close_agent_island", "close_cursor_companion", "enable_agent"],
      enabledFor: [{ userId: "u1" }, { userId: "u2" }],
    },
  ])("$name", async ({ otherTab, calls, enabledFor }) => {
    let shellToken = token;
    const { shell, page } = await launchMain({}, { get_session_token: () => shellToken });
    await waitFor(() => shell.calls("enable_agent").length === 1);
    shellToken = beaToken;
    fake.signIn({ token: beaToken, user: bea });
    const other = await context.newPage();
    await other.goto(`${fake.origin}/privacy.html`);
    await other.evaluate(otherTab, beaToken);
    await waitFor(() => agentCalls(shell).length === calls.length);
    expect(agentCalls(shell)).toEqual(calls);
    expect(shell.calls("enable_agent").map((c) => c.args)).toEqual(enabledFor);
    expect(await pref(page)).toBeNull();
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

/** The main page on the Settings screen, reached the way the companion sends the user back. */
async function openSettings(storage: Partial<Record<string, string>>, answers: Record<string, unknown>) {
  const launched = await launchMain(storage, answers);
  const { shell, page } = launched;
  await page.waitForURL(/\/chat\/gen-1$/);
  await waitFor(() => shell.calls("plugin:event|listen").some((c) => c.args.event === "pelloch-return-to"));
  const statusChecks = shell.calls("check_agent_status").length;
  await shell.emit("pelloch-return-to", "/settings");
  await page.waitForURL(/\/settings$/);
  await page.locator('[data-component="PellochOnTheGoCard"]').waitFor();
  await page.getByRole("button", { name: "Pelloch on the go" }).click();
  await waitFor(() => shell.calls("check_agent_status").length > statusChecks);
  return launched;
}

const agentSwitch = (page: Page) => page.locator('[data-affordance-id="settings.pelloch-on-the-go.enabled"]');
const pref = (page: Page) => page.evaluate(() => localStorage.getItem("orrivale.agent.enabledPref"));
const agentCalls = (shell: ShellShim) =>
  shell
    .calls()
    .map((c) => c.cmd)
    .filter((cmd) =>
      /^(enable_agent|disable_agent|open_agent_island|close_agent_island|close_cursor_companion)$/.test(cmd),
    );

describe("the Pelloch on the go card", () => {
  it("switches the agent on with the island shown over the main window, and off with both windows closed", async () => {
    const { shell, page } = await openSettings({ "orrivale.agent.enabledPref": "0" }, {});
    const toggle = agentSwitch(page);
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    // The shim's shell runs on Linux, where the keys carry their names instead of the Mac's glyphs.
    const text = "Press Shift+Super+Space to summon, or hold Super+Alt to circle what you mean.";
    expect(await page.getByText(text, { exact: false }).count()).toBe(1);

    await toggle.click();
    await waitFor(() => shell.calls("open_agent_island").length === 1);
    expect(shell.calls("enable_agent").map((c) => c.args)).toEqual([{ userId: "u1" }]);
    expect(shell.calls("open_agent_island").map((c) => c.args)).toEqual([{ hideMain: false }]);
    expect(await pref(page)).toBe("1");
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");

    await toggle.click();
    await waitFor(() => shell.calls("close_cursor_companion").length === 1);
    expect(agentCalls(shell)).toEqual([
      "enable_agent",
      "open_agent_island",
      "disable_agent",
      "close_agent_island",
      "close_cursor_companion",
    ]);
    expect(await pref(page)).toBe("0");
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("false");

    // The switch follows what the shell says about the agent.
    await shell.emit("agent-status-changed", { enabled: true });
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");
  });

  it("keeps the stored choice and the switch when the shell refuses to switch the agent off", async () => {
    const { shell, page } = await openSettings(
      { "orrivale.agent.enabledPref": "1" },
      {
        check_agent_status: () => true,
        disable_agent: () => {
          throw "the agent is busy";
        },
      },
    );
    const toggle = agentSwitch(page);
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");
    await toggle.click();
    await waitFor(() => shell.calls("disable_agent").length === 1);
    await expect.poll(() => toggle.isDisabled()).toBe(false);
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
    expect(await pref(page)).toBe("1");
    expect(shell.calls("close_agent_island")).toEqual([]);
  });

  it("is not drawn outside the desktop app", async () => {
    fake.signIn({ token, user: member });
    const page = await context.newPage();
    await page.addInitScript(
      ([key, value]) => localStorage.setItem(key!, value!),
      [`orrivale_session_token:${fake.origin}`, token],
    );
    await page.goto(`${fake.origin}/settings`);
    await page.locator('[data-component="Settings"]').waitFor();
    expect(await page.locator('[data-component="PellochOnTheGoCard"]').count()).toBe(0);
  });
});

describe("the permissions dialog", () => {
  it("asks, watches every 1.5 s, helps after 8 s, and restarts once both are granted", async () => {
    let permissions = { accessibility: true, screen_recording: false, platform_supported: true };
    let restartFails = true;
    const { shell, page } = await openSettings(
      {},
      {
        check_agent_status: () => true,
        check_macos_permissions: () => permissions,
        restart_app: () => {
          if (restartFails) throw "not now";
          return new Promise(() => {});
        },
      },
    );
    await page.clock.install();
    // On here; switching off and on again meets the missing permission.
    await agentSwitch(page).click();
    await waitFor(() => shell.calls("disable_agent").length === 1);
    await agentSwitch(page).click();
    const dialog = page.getByRole("dialog", { name: "Pelloch on the go permissions" });
    await dialog.waitFor();
    await waitFor(() => shell.calls("request_macos_permissions").length === 1);
    expect(shell.calls("enable_agent")).toEqual([]);
    const checks = () => shell.calls("check_macos_permissions").length;
    const atOpen = checks();
    expect(await dialog.locator('[data-permission="Accessibility"]').innerText()).toContain("Granted");
    expect(await dialog.locator('[data-affordance-id="agent-perm-accessibility"]').count()).toBe(0);
    expect(await page.getByText("Waiting for both permissions…").count()).toBe(1);

    await page.clock.runFor(7_600);
    await waitFor(() => checks() === atOpen + 5);
    expect(await page.locator('[data-component="PermissionsHelp"]').count()).toBe(0);
    await page.clock.runFor(1_500);
    await page.locator('[data-component="PermissionsHelp"]').waitFor();
    expect(await page.getByText('Not seeing "Pelloch" in Screen Recording?').count()).toBe(1);
    await page.locator('[data-affordance-id="agent-perm-reveal-app"]').click();
    await waitFor(() => shell.calls("open_screen_recording_settings").length === 1);
    expect(shell.calls("reveal_app_bundle")).toHaveLength(1);

    permissions = { ...permissions, screen_recording: true };
    await page.clock.runFor(1_500);
    const restart = page.locator('[data-affordance-id="agent-permissions-restart"]');
    await restart.waitFor();
    expect(await restart.innerText()).toBe("Restart Orrivale to finish");
    expect(await page.locator('[data-component="PermissionsHelp"]').count()).toBe(0);

    // A restart that fails leaves no one-shot key behind and can be tried again.
    await restart.click();
    await waitFor(() => shell.calls("restart_app").length === 1);
    await expect.poll(() => restart.isDisabled()).toBe(false);
    expect(await page.evaluate(() => localStorage.getItem("orrivale.agent.autoEnableAfterRestart"))).toBeNull();
    restartFails = false;
    await restart.click();
    await expect.poll(() => restart.innerText()).toBe("Restarting…");
    expect(await page.evaluate(() => localStorage.getItem("orrivale.agent.autoEnableAfterRestart"))).toBe("1");
    expect(shell.calls("enable_agent")).toEqual([]);
  });

  it.each([
    { name: "granted by the time it opens, Continue switches the agent on", finish: "continue", enables: true },
    { name: "closed with its button, nothing is switched on", finish: "close", enables: false },
    { name: "closed on the backdrop, nothing is switched on", finish: "backdrop", enables: false },
  ])("$name", async ({ finish, enables }) => {
    const missing = { ...granted, accessibility: false };
    let asked = 0;
    let grantFrom = Infinity;
    const { shell, page } = await openSettings(
      {},
      { check_agent_status: () => false, check_macos_permissions: () => (asked++ >= grantFrom ? granted : missing) },
    );
    // The card's look finds the permission missing; for Continue the dialog's own first look
    // already finds it granted.
    if (finish === "continue") grantFrom = asked + 1;
    await agentSwitch(page).click();
    const dialog = page.getByRole("dialog", { name: "Pelloch on the go permissions" });
    await dialog.waitFor();
    if (finish === "continue") await page.locator('[data-affordance-id="agent-permissions-continue"]').click();
    else if (finish === "close") await page.locator('[data-affordance-id="agent-permissions-close"]').click();
    else await page.mouse.click(5, 5);
    await dialog.waitFor({ state: "detached" });
    if (enables) await waitFor(() => shell.calls("open_agent_island").length === 1);
    else await page.waitForTimeout(300);
    expect(shell.calls("enable_agent").map((c) => c.args)).toEqual(enables ? [{ userId: "u1" }] : []);
    expect(shell.calls("request_macos_permissions")).toHaveLength(enables ? 0 : 1);
    expect(shell.calls("restart_app")).toEqual([]);
  });
});

describe("Walk me through this", () => {
  it("hands the step of a message to the companion, seeded to show at once, and deploys it when ready", async () => {
    fake.signIn({ token, user: member });
    fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", user_id: "u1" } });
    fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, {
      json: [
        {
          id: "m1",
          conversation_id: "gen-1",
          role: "assistant",
          content: "Next, [[ref:hands_on:Figma|Export the frame]].",
          created_at: "2026-12-27T10:00:00Z",
          tool_calls: null,
          attachments: null,
        },
      ],
    });
    const shell = await withShell(context, {
      answers: {
        get_session_token: () => token,
        check_agent_status: () => true,
        check_macos_permissions: () => granted,
        set_agent_hotkey: ({ spec }: { spec: unknown }) => spec,
        set_advance_keybind: ({ spec }: { spec: unknown }) => spec,
      },
    });
    const page = await context.newPage();
    await page.goto(`${fake.origin}/`);
    const deploy = page.locator('[data-affordance-id="pursuit.hands-on.deploy"]');
    await deploy.waitFor();
    expect(await deploy.getAttribute("data-affordance-label")).toBe("Have Pelloch guide: Export the frame");
    shell.clear();
    await deploy.click();
    await expect.poll(() => deploy.innerText()).toBe("On your screen");
    const emitted = () =>
      shell
        .calls("plugin:event|emit")
        .map((c) => c.args.event)
        .filter((e) => String(e).startsWith("companion-"));
    expect(
      shell
        .calls()
        .map((c) => c.cmd)
        .filter((cmd) => /^(get_session_token|set_agent_user_id|open_cursor_companion|plugin:event\|emit)$/.test(cmd)),
    ).toEqual(["get_session_token", "set_agent_user_id", "open_cursor_companion", "plugin:event|emit"]);
    expect(shell.calls("set_agent_user_id").map((c) => c.args)).toEqual([{ userId: "u1" }]);
    expect(shell.calls("plugin:event|emit").map((c) => [c.args.event, c.args.payload])).toEqual([
      ["companion-new-goal", "Export the frame"],
    ]);
    const seeds = await page.evaluate(() => ({
      goal: localStorage.getItem("mentor_seed_goal"),
      selfReveal: localStorage.getItem("mentor_seed_self_reveal"),
      background: localStorage.getItem("mentor_seed_background"),
      route: localStorage.getItem("mentor_seed_return_route"),
    }));
    expect(seeds).toEqual({ goal: "Export the frame", selfReveal: "1", background: null, route: null });
    expect(fake.requests("POST", /\/handoff$/)).toEqual([]);

    await shell.emit("companion-ready");
    await waitFor(() => emitted().includes("companion-deploy"));
    await shell.emit("companion-ready");
    await page.waitForTimeout(200);
    expect(emitted()).toEqual(["companion-new-goal", "companion-deploy"]);
  });
});
