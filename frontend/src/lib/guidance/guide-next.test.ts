import { stubStalledFetch } from "./test-fetch";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GuidanceReader, guideNext, guideNextBody, type GuideContext, type GuideNextRequest } from "./guide-next";
import type { Region } from "./region";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const sse = (events: unknown[], newline = "\n") =>
  events.map((e) => `data: ${JSON.stringify(e)}${newline}${newline}`).join("");

function read(text: string) {
  const instructions: string[] = [];
  const regions: (Region | null)[] = [];
  const reader = new GuidanceReader(
    (t) => instructions.push(t),
    (r) => regions.push(r),
  );
  try {
    reader.push(text);
    return { decision: reader.end(), instructions, regions };
  } catch (error) {
    return { error: (error as Error).message, instructions, regions };
  }
}

// Binary fractions, so that clipping to the unit square leaves them exactly as they are.
const REGION = { x: 0.25, y: 0.5, w: 0.125, h: 0.25 };
const final = (extra: Record<string, unknown> = {}) => ({
  type: "final",
  instruction: "Click Export",
  done: false,
  region: REGION,
  target_label: "Export",
  next_instruction: "Choose PDF",
  next_done: true,
  next_target_label: "PDF",
  next_region: { x: 0.5, y: 0.5, w: 0.25, h: 0.125 },
  ...extra,
});

describe("the guidance stream", () => {
  it("streams the step's text and regions, then decides", () => {
    const { decision, instructions, regions } = read(
      sse([
        { type: "instruction", instruction: "Click" },
        { type: "region", region: REGION },
        { type: "other" },
        final(),
      ]),
    );
    expect(instructions).toEqual(["Click"]);
    expect(regions).toEqual([REGION, REGION]);
    expect(decision).toEqual({
      instruction: "Click Export",
      why: "",
      done: false,
      region: REGION,
      target: null,
      targetLabel: "Export",
      plan: null,
      diverged: false,
      action: null,
      nextInstruction: "Choose PDF",
      nextDone: true,
      nextTargetLabel: "PDF",
      nextRegion: { x: 0.5, y: 0.5, w: 0.25, h: 0.125 },
    });
  });

  it("reads CR LF line ends, data split over lines, and a last event without its blank line", () => {
    const text =
      'data: {"type":"instruction",\r\ndata:  "instruction":"Click"}\r\n\r\n' + `data:${JSON.stringify(final())}`;
    const { decision, instructions } = read(text);
    expect(instructions).toEqual(["Click"]);
    expect(decision?.instruction).toBe("Click Export");
  });

  it.each([
    ["done", { done: true, action: { kind: "open_url", url: "https://example.com" } }, { action: null }],
    [
      "an action",
      { action: { kind: "open_app", app: "Files", label: "Open Files" } },
      { action: { kind: "open_app", app: "Files", label: "Open Files" } },
    ],
  ])("drops the region and the look-ahead of a decision settled by %s", (_name, extra, expected) => {
    const { decision, regions } = read(sse([final(extra)]));
    expect(decision).toMatchObject({
      region: null,
      nextInstruction: null,
      nextDone: false,
      nextTargetLabel: null,
      nextRegion: null,
      ...expected,
    });
    expect(regions).toEqual([null]);
  });

  it("keeps the last of two final decisions, and empty look-ahead texts are none", () => {
    const { decision } = read(sse([final(), final({ instruction: "Again", next_instruction: "", diverged: "yes" })]));
    expect(decision).toMatchObject({ instruction: "Again", nextInstruction: null, diverged: false });
    expect(read(sse([final({ diverged: true })])).decision?.diverged).toBe(true);
  });

  it.each([
    ["an event that is not JSON", "data: {oops\n\n", /JSON/],
    ["an event that is not an object", "data: [1]\n\n", /^Invalid guidance event$/],
    ["an error event", sse([{ error: true }]), /^Pelloch guidance is unavailable$/],
    ["a final event without its text", sse([final({ instruction: 3 })]), /^Invalid guidance decision$/],
    ["a final event without done", sse([final({ done: "no" })]), /^Invalid guidance decision$/],
    [
      "a stream that ends before deciding",
      sse([
        { type: "instruction", instruction: "x" },
        { type: "region", region: REGION },
      ]),
      /^Guidance stream ended before its final decision$/,
    ],
  ])("ends the turn at %s", (_name, text, message) => {
    expect(read(text).error).toMatch(message);
  });
});

const context: GuideContext = {
  screens: [
    { b64: "AAA", width: 10, height: 10, index: 0, isCursorDisplay: false },
    { b64: "BBB", width: 20, height: 10, index: 1, isCursorDisplay: true },
  ],
  cursor: { x: 0.5, y: 0.25 },
  display: { width: 1511.6, height: 982.4 },
  installedApps: ["Files"],
  appContext: {
    app: "Files",
    windowTitle: "Home",
    url: null,
    tabTitle: null,
    appVersion: "1.0",
    appState: null,
    runningApps: ["Files"],
  },
};
const request: GuideNextRequest = {
  goal: "Export",
  context,
  currentInstruction: null,
  history: [],
  userId: "u1",
  plan: null,
};

describe("guideNextBody", () => {
  it("sends the cursor display's screen, the rounded display and the defaults", () => {
    expect(guideNextBody(request)).toEqual({
      goal: "Export",
      screens: [{ index: 1, base64: "BBB", width: 20, height: 10, is_cursor_display: true }],
      cursor_x: 0.5,
      cursor_y: 0.25,
      display_width: 1512,
      display_height: 982,
      installed_apps: ["Files"],
      running_apps: ["Files"],
      active_app: "Files",
      active_window_title: "Home",
      active_url: null,
      active_tab_title: null,
      active_app_version: "1.0",
      app_state: null,
      session_id: "",
      current_instruction: null,
      history: [],
      force_advance: false,
      acted_on_target: false,
      plan: null,
      after_chore: "",
      coach: false,
      correction: "",
      background: "",
    });
  });

  it("sends the first screen, flagged as the cursor's, when none is", () => {
    const screens = context.screens.map((s) => ({ ...s, isCursorDisplay: false }));
    expect(guideNextBody({ ...request, context: { ...context, screens } }).screens).toEqual([
      { index: 0, base64: "AAA", width: 10, height: 10, is_cursor_display: true },
    ]);
  });
});

describe("guideNext", () => {
  function answer(response: Response) {
    const sent: { url: string; init: RequestInit; headers: Headers }[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        sent.push({ url: String(url), init, headers: new Headers(init.headers) });
        return response;
      }),
    );
    return sent;
  }

  it("posts the turn with the agent's user id and reads the stream", async () => {
    const sent = answer(new Response(sse([final()]), { status: 200 }));
    const regions: (Region | null)[] = [];
    const decision = await guideNext(
      request,
      () => {},
      (r) => regions.push(r),
    );
    expect(decision.instruction).toBe("Click Export");
    expect(regions).toEqual([REGION]);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.url).toMatch(/\/api\/guide\/next$/);
    expect(sent[0]!.headers.get("X-User-ID")).toBe("u1");
    expect(sent[0]!.headers.get("Content-Type")).toBe("application/json");
    expect(JSON.parse(String(sent[0]!.init.body))).toEqual(guideNextBody(request));
  });

  it("fails with the status of a refused turn, giving the region callback none first", async () => {
    answer(new Response("nope", { status: 503 }));
    const regions: (Region | null)[] = [];
    await expect(
      guideNext(
        request,
        () => {},
        (r) => regions.push(r),
      ),
    ).rejects.toThrow("next error: 503");
    expect(regions).toEqual([null]);
  });

  it("gives up after 45 seconds with the time-out text and the cause", async () => {
    vi.useFakeTimers();
    stubStalledFetch();
    const regions: (Region | null)[] = [];
    const turn = guideNext(
      request,
      () => {},
      (r) => regions.push(r),
    );
    const outcome = turn.catch((error: Error) => error);
    await vi.advanceTimersByTimeAsync(44_999);
    expect(regions).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const error = (await outcome) as Error;
    expect(error.message).toBe("next timed out after 45000ms");
    expect((error.cause as DOMException).name).toBe("AbortError");
    expect(regions).toEqual([null]);
  });
});
