import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Monitor } from "./capture";

const native = vi.hoisted(() => ({
  readCursorPosition: vi.fn(),
  readInstalledApps: vi.fn(),
  readActiveAppContext: vi.fn(),
}));
const capture = vi.hoisted(() => ({ captureCursorDisplay: vi.fn() }));
const commands = vi.hoisted(() => ({ availableMonitors: vi.fn() }));
vi.mock("./native", () => native);
vi.mock("../core/commands", () => commands);
vi.mock("./screen-capture", () => capture);

const { captureContext } = await import("./context");

const appContext = {
  app: "Files",
  windowTitle: null,
  url: null,
  tabTitle: null,
  appVersion: null,
  appState: null,
  runningApps: [],
};
const captured = {
  screen: { b64: "JPEG", width: 1568, height: 980, index: 1, isCursorDisplay: true },
  signature: [1, 2, 3],
  full: { width: 3136, height: 1960, read: () => null },
  display: { width: 3136, height: 1960 },
};
// A 2560 x 1600 panel at scale 2, and a 1920 x 1080 monitor right of it.
const monitors: Monitor[] = [
  { position: { x: 0, y: 0 }, size: { width: 2560, height: 1600 }, scaleFactor: 2 },
  { position: { x: 1280, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
];

beforeEach(() => {
  vi.clearAllMocks();
  native.readCursorPosition.mockResolvedValue({ x: 1280 + 480, y: 270 });
  native.readInstalledApps.mockResolvedValue(["Files"]);
  native.readActiveAppContext.mockResolvedValue(appContext);
  capture.captureCursorDisplay.mockResolvedValue(captured);
});

describe("captureContext", () => {
  it("puts the picture, the pointer on its display and the applications together", async () => {
    expect(await captureContext(async () => monitors)).toEqual({
      screens: [captured.screen],
      signature: captured.signature,
      full: captured.full,
      cursor: { x: 0.25, y: 0.25 },
      display: { width: 1920, height: 1080 },
      installedApps: ["Files"],
      appContext,
    });
  });

  it("asks for everything at once, before the capture has answered", async () => {
    let finish: (value: unknown) => void = () => {};
    capture.captureCursorDisplay.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const context = captureContext(async () => monitors);
    await Promise.resolve();
    expect(native.readCursorPosition).toHaveBeenCalled();
    expect(native.readInstalledApps).toHaveBeenCalled();
    expect(native.readActiveAppContext).toHaveBeenCalled();
    finish(captured);
    expect((await context)?.screens).toEqual([captured.screen]);
  });

  it("is none without a picture", async () => {
    capture.captureCursorDisplay.mockResolvedValue(null);
    expect(await captureContext(async () => monitors)).toBeNull();
  });

  it("asks the shell for the monitors when given no list", async () => {
    commands.availableMonitors.mockResolvedValue(monitors);
    expect(await captureContext()).toMatchObject({
      cursor: { x: 0.25, y: 0.25 },
      display: { width: 1920, height: 1080 },
    });
  });

  it.each([
    [
      "a failing monitor list",
      async () => {
        throw new Error("no monitors");
      },
    ],
    ["no monitors", async () => []],
  ])("with %s, takes the display's size from the capture and knows no pointer", async (_name, list) => {
    expect(await captureContext(list)).toMatchObject({
      cursor: null,
      display: { width: 3136, height: 1960 },
      screens: [captured.screen],
    });
    capture.captureCursorDisplay.mockResolvedValue({ ...captured, display: null });
    expect(await captureContext(list)).toMatchObject({ cursor: null, display: null });
  });

  it("knows the display but not the pointer when the pointer cannot be read", async () => {
    native.readCursorPosition.mockResolvedValue(null);
    expect(await captureContext(async () => monitors)).toMatchObject({
      cursor: null,
      display: { width: 1280, height: 800 },
    });
  });
});
