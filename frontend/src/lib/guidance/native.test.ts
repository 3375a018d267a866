import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  getAgentUserId,
  readActiveAppContext,
  readCursorPosition,
  readInstalledApps,
  forgetInstalledApps,
  setGuidanceActive,
} from "./native";

type Answer = (args: Record<string, unknown>) => unknown;

function shell(answers: Record<string, Answer>) {
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    const answer = answers[cmd];
    if (!answer) throw `unknown command ${cmd}`;
    return answer(args);
  });
  (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__ = { invoke, listen: vi.fn() };
  return invoke;
}

const fail = (message: string) => () => {
  throw message;
};

beforeEach(() => forgetInstalledApps());
afterEach(() => {
  delete (window as unknown as { __ORRIVALE_IPC__?: unknown }).__ORRIVALE_IPC__;
});

describe("the native queries", () => {
  it.each([
    ["a position", () => [1920.5, 40], { x: 1920.5, y: 40 }],
    ["a failure", fail("Failed to create CGEvent"), null],
    ["an answer that is not two numbers", () => ({ x: 1, y: 2 }), null],
  ])("read the pointer: %s", async (_name, answer, expected) => {
    shell({ get_cursor_position: answer });
    expect(await readCursorPosition()).toEqual(expected);
  });

  it("map the application context, and answer the all-none context on failure", async () => {
    shell({
      get_active_app_context: () => ({
        app: "Files",
        window_title: "Home",
        url: null,
        tab_title: null,
        app_version: "43.0",
        app_state: { view: "grid" },
        running_apps: ["Files", 3, "Terminal"],
      }),
    });
    expect(await readActiveAppContext()).toEqual({
      app: "Files",
      windowTitle: "Home",
      url: null,
      tabTitle: null,
      appVersion: "43.0",
      appState: { view: "grid" },
      runningApps: ["Files", "Terminal"],
    });
    shell({ get_active_app_context: fail("no display") });
    expect(await readActiveAppContext()).toEqual({
      app: null,
      windowTitle: null,
      url: null,
      tabTitle: null,
      appVersion: null,
      appState: null,
      runningApps: [],
    });
  });

  it("keep the installed applications once the list is not empty", async () => {
    let lists = [[], ["Files", "Terminal"]];
    const invoke = shell({ list_installed_apps: () => lists.shift() });
    expect(await readInstalledApps()).toEqual([]);
    expect(await readInstalledApps()).toEqual(["Files", "Terminal"]);
    lists = [["Other"]];
    expect(await readInstalledApps()).toEqual(["Files", "Terminal"]);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("answer none for the user id on failure and ignore a failed guidance flag", async () => {
    const invoke = shell({ get_agent_user_id: () => "u1", set_guidance_active: () => null });
    expect(await getAgentUserId()).toBe("u1");
    await setGuidanceActive(true);
    expect(invoke).toHaveBeenLastCalledWith("set_guidance_active", { active: true });
    shell({ get_agent_user_id: fail("poisoned lock: another task failed inside"), set_guidance_active: fail("x") });
    expect(await getAgentUserId()).toBeNull();
    await expect(setGuidanceActive(false)).resolves.toBeUndefined();
  });

  it("degrade outside the shell", async () => {
    expect(await readCursorPosition()).toBeNull();
    expect(await readInstalledApps()).toEqual([]);
    expect(await getAgentUserId()).toBeNull();
  });
});
