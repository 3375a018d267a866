import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetAllStores } from "../stores/factory";
import { DOCK_WIDTH_MAX, DOCK_WIDTH_MIN, usePlanDock } from "./plan-dock";
import { pathIdOf, turnSurface } from "./turn-request";
import type { TranscriptMessage } from "./types";

const user = (content: string): TranscriptMessage => ({ id: content, role: "user", content });

beforeEach(() => resetAllStores());
afterEach(() => document.documentElement.removeAttribute("data-pelloch-chrome"));

describe("the surface a turn names", () => {
  it.each([
    {
      name: "a plain chat names the chat and the page",
      transcript: [user("hello")],
      expected: { kind: "chat", route: "/" },
    },
    {
      name: "the first capture a user message refers to",
      transcript: [
        { id: "a", role: "assistant", content: "[[ref:capture:x0|Not mine]]" } as TranscriptMessage,
        user("about [[ref:capture:cap-1|My page]]"),
        user("[[ref:capture:cap-2|Other]]"),
      ],
      expected: { kind: "capture", capture_id: "cap-1" },
    },
    {
      name: "a plan docked beside this conversation",
      transcript: [user("hello")],
      dock: { pathId: "p1", conversationId: "c1" },
      expected: { kind: "learning_path_v4", route: "/", session_id: "p1" },
    },
    {
      name: "a plan docked beside another conversation does not count",
      transcript: [user("hello")],
      dock: { pathId: "p1", conversationId: "c2" },
      expected: { kind: "chat", route: "/" },
    },
  ])("$name", ({ transcript, dock, expected }) => {
    if (dock) usePlanDock.getState().open(dock.pathId, dock.conversationId);
    const surface = turnSurface(undefined, transcript, "c1");
    const { appearance, ...rest } = surface;
    expect(rest).toEqual(expected);
    expect(appearance).toMatchObject({ theme: "system", texture: "dots" });
  });

  it("the host's surface keeps its own kind, or gets the chat's, and carries the paired browser", () => {
    document.documentElement.setAttribute("data-pelloch-chrome", "device-7");
    expect(turnSurface({ kind: "lesson_v4", session_id: "s1" }, [], "c1")).toMatchObject({
      kind: "lesson_v4",
      session_id: "s1",
      chrome_device: "device-7",
    });
    expect(turnSurface({ session_id: "s1" }, [], "c1").kind).toBe("chat");
  });

  it.each([
    [{ kind: "lesson_v4", session_id: "s1" }, "s1"],
    [{ kind: "learning_path_v4", session_id: "p1" }, "p1"],
    [{ kind: "chat", session_id: "s1" }, undefined],
  ])("a stored message of surface %o belongs to session %s", (surface, pathId) => {
    expect(pathIdOf(surface)).toBe(pathId);
  });
});

describe("plan dock width", () => {
  it.each([
    [500.4, 500],
    [100, DOCK_WIDTH_MIN],
    [5000, DOCK_WIDTH_MAX],
    [Number.NaN, 420],
  ])("dragging to %d gives %d", (width, expected) => {
    usePlanDock.getState().setDockWidth(width);
    expect(usePlanDock.getState().dockWidth).toBe(expected);
  });
});
