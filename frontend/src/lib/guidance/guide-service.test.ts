import { stubStalledFetch } from "./test-fetch";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { GuideContext } from "./guide-next";
import {
  clearCoachSession,
  coachHelpOptions,
  coachPredict,
  coachProgress,
  coachSteps,
  guidePlan,
  clearGuidePacks,
  guidePack,
  guideSummary,
  loadCoachSession,
  saveCoachSession,
} from "./guide-service";
import { COACH_SESSION_KEY } from "../keys/storage-keys";

interface Sent {
  url: URL;
  init: RequestInit;
  headers: Headers;
}

function serve(reply: (sent: Sent) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const request = { url: new URL(String(url), "http://localhost"), init, headers: new Headers(init.headers) };
      sent.push(request);
      return reply(request);
    }),
  );
  return sent;
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  clearGuidePacks();
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("guideSummary", () => {
  it("asks with the goal and history and answers the trimmed summary", async () => {
    const sent = serve(() => json({ summary: "  Exported the report as PDF. " }));
    expect(await guideSummary("Export it", ["Click Export"], "u1")).toBe("Exported the report as PDF.");
    expect(sent[0]!.url.pathname).toMatch(/\/api\/guide\/summary$/);
    expect(sent[0]!.headers.get("X-User-ID")).toBe("u1");
    expect(JSON.parse(String(sent[0]!.init.body))).toEqual({ goal: "Export it", history: ["Click Export"] });
  });

  it.each([
    ["a refused request", () => json({ summary: "x" }, 500), " Export it ", "I finished this: Export it"],
    ["an empty summary", () => json({ summary: "   " }), "Export it", "I finished this: Export it"],
    ["a summary that is not text", () => json({ summary: 3 }), "Export it", "I finished this: Export it"],
    ["a body that is not JSON", () => new Response("<html>"), "Export it", "I finished this: Export it"],
    [
      "a failed request",
      () => {
        throw new TypeError("network");
      },
      "Export it",
      "I finished this: Export it",
    ],
    ["a blank goal", () => json({ summary: "" }), "  ", "I finished that step."],
  ])("falls back for %s", async (_name, reply, goal, expected) => {
    serve(reply);
    expect(await guideSummary(goal, [], "u1")).toBe(expected);
  });
});

function contextWith(app: string | null, url: string | null, appVersion: string | null = null): GuideContext {
  return {
    screens: [],
    cursor: null,
    display: null,
    installedApps: [],
    appContext: { app, windowTitle: null, url, tabTitle: null, appVersion, appState: null, runningApps: [] },
  };
}

describe("guidePack", () => {
  const pack = { app_key: "files", app_label: "Files", grounding_hints: { ax: "skip" } };

  it("asks for what is known and keeps hints per application and site", async () => {
    const sent = serve(() => json(pack));
    const first = await guidePack(contextWith("Firefox", "https://mail.example.com/inbox?x=1", "128.0"), "u1");
    expect(first).toEqual({ appKey: "files", appLabel: "Files", groundingHints: { ax: "skip" } });
    expect(sent).toHaveLength(1);
    expect(Object.fromEntries(sent[0]!.url.searchParams)).toEqual({
      app: "Firefox",
      url: "https://mail.example.com/inbox?x=1",
      version: "128.0",
    });
    expect(sent[0]!.headers.get("X-User-ID")).toBe("u1");

    // Another page of the same site: the kept hints, no request.
    expect(await guidePack(contextWith("Firefox", "https://mail.example.com/sent"))).toEqual(first);
    expect(sent).toHaveLength(1);
    // Another site asks again.
    await guidePack(contextWith("Firefox", "https://docs.example.com/"));
    expect(sent).toHaveLength(2);
    expect(sent[1]!.headers.has("X-User-ID")).toBe(false);
  });

  it("asks again while the service gives no hints", async () => {
    const sent = serve(() => json({ app_key: "files", app_label: "Files", grounding_hints: {} }));
    await guidePack(contextWith("Files", null));
    await guidePack(contextWith("Files", null));
    expect(sent).toHaveLength(2);
    expect(Object.fromEntries(sent[0]!.url.searchParams)).toEqual({ app: "Files" });
  });

  it("answers the empty pack without asking when nothing is in front, and on failures", async () => {
    const sent = serve(() => json({}, 500));
    const empty = { appKey: null, appLabel: null, groundingHints: {} };
    expect(await guidePack(contextWith(null, null))).toEqual(empty);
    expect(sent).toHaveLength(0);
    expect(await guidePack(contextWith("Files", "not a url"))).toEqual(empty);
    expect(sent).toHaveLength(1);
  });
});

describe("the coach session", () => {
  const now = 1_700_000_000_000;

  it("is kept for 30 minutes", () => {
    saveCoachSession({ goal: "Export", interpretation: "Export the report", steps: [{ id: "1", title: "Open" }] }, now);
    expect(loadCoachSession(now + 29 * 60_000)).toEqual({
      goal: "Export",
      interpretation: "Export the report",
      steps: [{ id: "1", title: "Open" }],
      at: now,
    });
    expect(loadCoachSession(now + 31 * 60_000)).toBeNull();
    clearCoachSession();
    expect(loadCoachSession(now)).toBeNull();
  });

  it.each([
    ["text that does not parse", "{"],
    ["a goal that is not text", JSON.stringify({ goal: 3, at: now })],
    ["no time", JSON.stringify({ goal: "Export" })],
    ["a list", "[]"],
  ])("is none for %s", (_name, stored) => {
    localStorage.setItem(COACH_SESSION_KEY, stored);
    expect(loadCoachSession(now)).toBeNull();
  });
});

describe("coachSteps", () => {
  const context = contextWith("Files", null);
  const events = [
    { type: "interpretation", interpretation: "Export the report" },
    { type: "step", id: 1, title: "Open the menu" },
    { type: "step", id: "2" },
    { type: "final", interpretation: "Export the report as PDF", steps: [{ id: "1", title: "Open the menu" }] },
  ];

  it.each([
    ["LF", "\n"],
    // Every event of a CR LF stream counts, not only the first.
    ["CR LF", "\r\n"],
  ])("reads a %s stream: the reading, each whole step, then the checklist", async (_name, newline) => {
    const text =
      events.map((e) => `data: ${JSON.stringify(e)}${newline}${newline}`).join("") +
      "data: {broken" +
      newline +
      newline;
    const sent = serve(() => new Response(text));
    const readings: string[] = [];
    const steps: unknown[] = [];
    const checklist = await coachSteps(
      "Export it",
      context,
      "u1",
      "s1",
      (t) => readings.push(t),
      (step) => steps.push(step),
    );
    expect(readings).toEqual(["Export the report"]);
    expect(steps).toEqual([{ id: "1", title: "Open the menu" }]);
    expect(checklist).toEqual({
      interpretation: "Export the report as PDF",
      steps: [{ id: "1", title: "Open the menu" }],
    });
    const body = JSON.parse(String(sent[0]!.init.body)) as Record<string, unknown>;
    expect(body).toMatchObject({ goal: "Export it", session_id: "s1", active_app: "Files", screens: [] });
    expect(body).not.toHaveProperty("running_apps");
    expect(sent[0]!.headers.get("X-User-ID")).toBe("u1");
  });

  it("answers an empty checklist for a stream without its final event", async () => {
    serve(() => new Response(`data: ${JSON.stringify(events[0])}\n\n`));
    expect(
      await coachSteps(
        "Export it",
        context,
        "u1",
        "s1",
        () => {},
        () => {},
      ),
    ).toEqual({ interpretation: "", steps: [] });
  });

  it("fails with the status of a refused request", async () => {
    serve(() => json({}, 429));
    await expect(
      coachSteps(
        "Export it",
        context,
        "u1",
        "s1",
        () => {},
        () => {},
      ),
    ).rejects.toThrow("coach steps error: 429");
  });
});

describe("guidePlan", () => {
  const screen = { b64: "AAA", width: 10, height: 10, index: 2, isCursorDisplay: true };
  const context = { ...contextWith("Files", null), screens: [screen] };

  it("sends the goal, the screen and the reference screen, and answers the plan", async () => {
    const plan = { subgoals: ["Open the menu"], cursor: 0 };
    const sent = serve(() => json({ plan }));
    expect(await guidePlan("Export this", "", context, context, "u1", "s1")).toEqual(plan);
    const body = JSON.parse(String(sent[0]!.init.body)) as Record<string, unknown>;
    const sentScreen = { index: 2, base64: "AAA", width: 10, height: 10, is_cursor_display: true };
    expect(body).toMatchObject({ goal: "Export this", session_id: "s1", background: "", active_app: "Files" });
    expect(body.screens).toEqual([sentScreen]);
    expect(body.reference_screens).toEqual([sentScreen]);
    expect(sent[0]!.headers.get("X-User-ID")).toBe("u1");
  });

  it.each([
    ["no plan in the answer", () => json({})],
    ["a refused request", () => json({ plan: {} }, 500)],
    [
      "a failed request",
      () => {
        throw new TypeError("network");
      },
    ],
  ])("answers null for %s", async (_name, reply) => {
    serve(reply);
    expect(await guidePlan("Export", "", context, null, "u1", "s1")).toBeNull();
  });

  it("gives up after 120 seconds", async () => {
    vi.useFakeTimers();
    stubStalledFetch();
    const plan = guidePlan("Export", "", context, null, "u1", "s1");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(await plan).toBeNull();
    vi.useRealTimers();
  });
});

describe("the coach's help and progress", () => {
  const context = contextWith("Files", null);
  const steps = [{ id: "1", title: "Open the menu" }];

  it("asks for help options with the current step and answers them", async () => {
    const options = [{ id: "a", label: "Where is the menu?", goal: "Find the menu" }];
    const sent = serve(() => json({ options }));
    expect(await coachHelpOptions("Export", steps, undefined, context, "u1", "s1")).toEqual(options);
    expect(JSON.parse(String(sent[0]!.init.body))).toMatchObject({
      goal: "Export",
      steps,
      current_step_id: null,
      session_id: "s1",
    });
    expect(await coachPredict(context, "u1", "s1")).toEqual(options);
    expect(sent[1]!.url.pathname).toMatch(/\/api\/guide\/coach\/predict$/);
  });

  it("answers no options on failure", async () => {
    serve(() => json({ options: "many" }));
    expect(await coachHelpOptions("Export", steps, "1", context, "u1", "s1")).toEqual([]);
    serve(() => json({}, 500));
    expect(await coachPredict(context, "u1", "s1")).toEqual([]);
  });

  it("keeps the text ids of the steps done, and null on failure", async () => {
    const sent = serve(() => json({ done_ids: ["1", 2, "3"] }));
    expect(await coachProgress("Export", steps, ["0"], context, "u1", "s1")).toEqual(["1", "3"]);
    expect(JSON.parse(String(sent[0]!.init.body))).toMatchObject({ done_ids: ["0"], session_id: "s1" });
    serve(() => json({ done_ids: null }));
    expect(await coachProgress("Export", steps, [], context, "u1", "s1")).toBeNull();
    serve(() => json({}, 401));
    expect(await coachProgress("Export", steps, [], context, "u1", "s1")).toBeNull();
  });
});
