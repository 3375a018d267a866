import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HandsOn } from "./HandsOn";

const mocks = vi.hoisted(() => ({
  apiJson: vi.fn(),
  deployCompanion: vi.fn(),
  desktop: true,
}));
vi.mock("../../../../lib/core/api", async (original) => ({
  ...(await original<typeof import("../../../../lib/core/api")>()),
  apiJson: mocks.apiJson,
}));
vi.mock("../../../../lib/agent/handoff", () => ({ deployCompanion: mocks.deployCompanion }));
vi.mock("../../../../lib/core/bridge", async (original) => ({
  ...(await original<typeof import("../../../../lib/core/bridge")>()),
  isMacDesktop: () => mocks.desktop,
}));
vi.mock("../../../../lib/session", () => ({ useSession: () => ({ status: "authenticated", user: { id: "u1" } }) }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  mocks.apiJson.mockReset();
  mocks.deployCompanion.mockReset();
  mocks.desktop = true;
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const button = () => host.querySelector<HTMLButtonElement>('[data-affordance-id="pursuit.hands-on.deploy"]')!;

async function press(node: React.ReactElement) {
  act(() => root.render(node));
  await act(async () => button().click());
}

describe("Walk me through this", () => {
  it.each([
    {
      name: "in a pursuit, the service's goal and background, and the way back to the pursuit",
      pursuitId: "p/1",
      answer: () => Promise.resolve({ goal: "Open File > Export", background: "Frame 3 is selected" }),
      deployed: {
        goal: "Open File > Export",
        background: "Frame 3 is selected",
        userId: "u1",
        returnRoute: "/pursuits/p%2F1",
      },
    },
    {
      name: "in a pursuit whose hand-off request fails, the step itself",
      pursuitId: "p1",
      answer: () => Promise.reject(new Error("500")),
      deployed: { goal: "Export the frame", background: "", userId: "u1", returnRoute: "/pursuits/p1" },
    },
    {
      name: "outside a pursuit, the step itself with no way back and no request",
      pursuitId: null,
      answer: () => Promise.resolve({ goal: "never asked" }),
      deployed: { goal: "Export the frame", background: "", userId: "u1", returnRoute: undefined },
    },
  ])("$name", async ({ pursuitId, answer, deployed }) => {
    mocks.apiJson.mockImplementation(answer);
    mocks.deployCompanion.mockResolvedValue(undefined);
    await press(<HandsOn step="Export the frame" app="Figma" pursuitId={pursuitId} />);
    expect(mocks.deployCompanion.mock.calls).toEqual([[deployed]]);
    if (pursuitId) {
      expect(mocks.apiJson).toHaveBeenCalledWith(`/api/pursuits/${encodeURIComponent(pursuitId)}/handoff`, {
        method: "POST",
        json: { step: "Export the frame", app: "Figma" },
        redirectOn401: false,
      });
    } else {
      expect(mocks.apiJson).not.toHaveBeenCalled();
    }
    expect(button().textContent).toBe("On your screen");
    expect(button().disabled).toBe(true);
    expect(button().getAttribute("data-affordance-label")).toBe("Have Pelloch guide: Export the frame");
  });

  it.each([
    [
      "the reason it gives",
      new Error("Pelloch can only take your screen in the Mac app"),
      "Pelloch can only take your screen in the Mac app",
    ],
    ["a general message without one", new Error(""), "Could not take your screen"],
  ])("shows a refused deploy with %s and can be pressed again", async (_, failure, text) => {
    mocks.deployCompanion.mockRejectedValue(failure);
    await press(<HandsOn step="Export the frame" app="Figma" />);
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(text);
    expect(button().textContent).toBe("Walk me through this");
    expect(button().disabled).toBe(false);
  });

  it("tells the website's visitor to use the Mac app", () => {
    mocks.desktop = false;
    act(() => root.render(<HandsOn step="Export the frame" app="Figma" />));
    expect(host.textContent).toBe("Open Orrivale on your Mac and Pelloch can walk you through this on screen.");
    expect(button()).toBeNull();
  });
});
