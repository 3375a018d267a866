import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as client from "./client";

interface Sent {
  method: string;
  rawPath: string;
  body: unknown;
}

let sent: Sent[] = [];
let reply: (sent: Sent) => Response = () => Response.json({ paths: [] });

beforeEach(() => {
  sent = [];
  reply = () => Response.json({ paths: [] });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), window.location.href);
      const body =
        init.body instanceof FormData ? init.body : typeof init.body === "string" ? JSON.parse(init.body) : undefined;
      const request = { method: init.method ?? "GET", rawPath: url.pathname, body };
      sent.push(request);
      return reply(request);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const ID = "a/b?c";
const E = encodeURIComponent(ID);

describe("the learning-path calls", () => {
  it.each([
    [
      "createPath",
      () => client.createPath("Cello", { depth: "mastery", sourceUrls: ["https://x.org"] }),
      "POST",
      "/api/lp4/paths",
      { goal_text: "Cello", depth: "mastery", source_urls: ["https://x.org"] },
    ],
    [
      "createPath without sources",
      () => client.createPath("Cello", { sourceUrls: [] }),
      "POST",
      "/api/lp4/paths",
      { goal_text: "Cello", depth: "overview" },
    ],
    ["listPaths", () => client.listPaths(), "GET", "/api/lp4/paths", undefined],
    ["loadPath", () => client.loadPath(ID), "GET", `/api/lp4/paths/${E}`, undefined],
    ["renamePath", () => client.renamePath(ID, "New"), "PATCH", `/api/lp4/paths/${E}`, { display_title: "New" }],
    ["deletePath", () => client.deletePath(ID), "DELETE", `/api/lp4/paths/${E}`, undefined],
    ["mutePath", () => client.mutePath(ID, true), "PUT", `/api/lp4/paths/${E}/mute`, { muted: true }],
    ["loadPathSummary", () => client.loadPathSummary(ID), "GET", `/api/lp4/paths/${E}/summary`, undefined],
    ["goFurther", () => client.goFurther(ID), "POST", `/api/lp4/paths/${E}/go-further`, undefined],
    [
      "resolveMigratedPath",
      () => client.resolveMigratedPath("old/1"),
      "GET",
      "/api/lp4/paths/migrated-from/old%2F1",
      undefined,
    ],
    ["listPathVersions", () => client.listPathVersions(ID), "GET", `/api/lp4/paths/${E}/versions`, undefined],
    ["loadPathVersion", () => client.loadPathVersion(ID, 3), "GET", `/api/lp4/paths/${E}/versions/3`, undefined],
    ["preparePath", () => client.preparePath(ID), "POST", `/api/lp4/paths/${E}/prepare`, { retry: false }],
    ["retryPreparation", () => client.retryPreparation(ID), "POST", `/api/lp4/paths/${E}/prepare`, { retry: true }],
    ["openCheckpoint", () => client.openCheckpoint("c/1"), "POST", "/api/lp4/checkpoints/c%2F1/open", {}],
    ["closeCheckpoint", () => client.closeCheckpoint("c/1"), "POST", "/api/lp4/checkpoints/c%2F1/close", {}],
    ["checkAnswer", () => client.checkAnswer("b?1", "42"), "POST", "/api/lp4/beats/b%3F1/check", { answer: "42" }],
    ["skipCheck", () => client.skipCheck("b?1"), "POST", "/api/lp4/beats/b%3F1/skip", {}],
    [
      "submitPrediction",
      () => client.submitPrediction("b?1", { pick: 2 }),
      "POST",
      "/api/lp4/beats/b%3F1/predict",
      { prediction: { pick: 2 } },
    ],
    ["runCode", () => client.runCode("b?1", "print(1)"), "POST", "/api/lp4/beats/b%3F1/run", { code: "print(1)" }],
    [
      "traceCode",
      () => client.traceCode("b?1", "print(1)"),
      "POST",
      "/api/lp4/beats/b%3F1/debug",
      { code: "print(1)" },
    ],
    ["steerByText", () => client.steerByText(ID, "slower"), "POST", `/api/lp4/paths/${E}/steer`, { text: "slower" }],
    [
      "loadLessonRevision",
      () => client.loadLessonRevision("c/1"),
      "GET",
      "/api/lp4/checkpoints/c%2F1/lesson-revision",
      undefined,
    ],
    [
      "decideLessonRevision",
      () => client.decideLessonRevision("c/1", "r#2", "apply"),
      "POST",
      "/api/lp4/checkpoints/c%2F1/lesson-revisions/r%232/decision",
      { decision: "apply" },
    ],
    ["loadReadAlong", () => client.loadReadAlong(ID), "GET", `/api/lp4/paths/${E}/read-along`, undefined],
    ["openPathSource", () => client.openPathSource(ID, 2), "POST", `/api/lp4/paths/${E}/sources/2/open`, undefined],
    ["loadCuts", () => client.loadCuts(ID), "GET", `/api/lp4/paths/${E}/cuts`, undefined],
    [
      "followCut",
      () => client.followCut(ID, "src", null),
      "POST",
      `/api/lp4/paths/${E}/cuts/follow`,
      { source_path_id: "src", version: null },
    ],
    ["loadPersonalization", () => client.loadPersonalization(ID), "GET", `/api/lp4/paths/${E}/personalize`, undefined],
    [
      "personalizePath",
      () => client.personalizePath(ID, { known: ["a"], gaps: [], changes: [], note: "" }),
      "POST",
      `/api/lp4/paths/${E}/personalize`,
      { known: ["a"], gaps: [], changes: [] },
    ],
    [
      "loadIntegrationSources",
      () => client.loadIntegrationSources(ID),
      "GET",
      `/api/lp4/paths/${E}/integration-sources`,
      undefined,
    ],
    [
      "saveIntegrationSources",
      () => client.saveIntegrationSources(ID, ["drive:/a"]),
      "PUT",
      `/api/lp4/paths/${E}/integration-sources`,
      { paths: ["drive:/a"] },
    ],
    [
      "findPathConversation",
      () => client.findPathConversation(ID),
      "GET",
      `/api/conversations/for-path/${E}`,
      undefined,
    ],
  ] as const)("%s", async (_name, call, method, rawPath, body) => {
    await call();
    expect(sent).toEqual([{ method, rawPath, body }]);
  });

  it("fire-and-forget reports go out with their bodies and swallow every failure", async () => {
    reply = () => {
      throw new TypeError("network down");
    };
    client.markBeatViewed("c/1", "b1");
    client.reportDwell(ID, "b1", 0.2);
    client.reportDwell(ID, "b1", 7.6);
    client.reportWidgetEvent("b?1", "drag", { x: 1 });
    await vi.waitFor(() => expect(sent).toHaveLength(4));
    expect(sent).toEqual([
      { method: "POST", rawPath: "/api/lp4/checkpoints/c%2F1/viewed", body: { beat_id: "b1" } },
      { method: "POST", rawPath: `/api/lp4/paths/${E}/advance`, body: { beat_id: "b1", dwell_seconds: 1 } },
      { method: "POST", rawPath: `/api/lp4/paths/${E}/advance`, body: { beat_id: "b1", dwell_seconds: 8 } },
      { method: "POST", rawPath: "/api/lp4/beats/b%3F1/widget-event", body: { event_type: "drag", data: { x: 1 } } },
    ]);
  });

  it("a voice check-in goes as the audio field named after the recording's type", async () => {
    await client.submitVoice("b1", new Blob(["x"], { type: "audio/mp4" }));
    const form = sent[0]!.body as FormData;
    expect((form.get("audio") as File).name).toBe("checkin.m4a");
  });

  it.each([
    ["audio/mp4", "m4a"],
    ["audio/mpeg", "mp3"],
    ["audio/wav", "wav"],
    ["audio/ogg;codecs=opus", "ogg"],
    ["audio/webm;codecs=opus", "webm"],
    ["", "webm"],
  ])("a %s recording is sent as .%s", (type, ext) => {
    expect(client.voiceExtension(type)).toBe(ext);
  });
});

describe("what a failed answer means", () => {
  const status =
    (code: number, json: unknown = { detail: `status ${code}` }) =>
    () =>
      Response.json(json, { status: code });

  it("a missing path or migrated path is none; other failures throw the call's own text", async () => {
    reply = status(404);
    await expect(client.loadPath("p")).resolves.toBeNull();
    await expect(client.resolveMigratedPath("old")).resolves.toBeNull();
    reply = status(500);
    await expect(client.loadPath("p")).rejects.toMatchObject({ status: 500, message: "Failed to load path (500)" });
    await expect(client.resolveMigratedPath("old")).rejects.toThrow("Failed to resolve migrated path (500)");
  });

  it("deleting a gone path and going further while charting count as done; other refusals throw", async () => {
    reply = status(404);
    await expect(client.deletePath("p")).resolves.toBeUndefined();
    reply = status(409);
    await expect(client.goFurther("p")).resolves.toBeUndefined();
    await expect(client.deletePath("p")).rejects.toMatchObject({ status: 409, message: "status 409" });
    reply = status(404);
    await expect(client.goFurther("p")).rejects.toMatchObject({ status: 404 });
  });

  it("a locked lesson opens as locked; a refused close carries the service's message", async () => {
    reply = status(423);
    await expect(client.openCheckpoint("c")).resolves.toEqual({ locked: true });
    reply = status(409, { detail: "Finish the check first." });
    await expect(client.closeCheckpoint("c")).rejects.toMatchObject({
      status: 409,
      message: "Finish the check first.",
    });
    reply = () => Response.json({ beats: [], waiting: true });
    await expect(client.openCheckpoint("c")).resolves.toEqual({ beats: [], waiting: true, locked: false });
  });

  it("a summary that cannot be had is empty text", async () => {
    reply = status(500);
    await expect(client.loadPathSummary("p")).resolves.toBe("");
    reply = () => Response.json({ summary_md: "# Done" });
    await expect(client.loadPathSummary("p")).resolves.toBe("# Done");
  });

  it("JSON calls throw ApiError with the service's detail", async () => {
    reply = status(422, { detail: "Goal is empty" });
    await expect(client.createPath("")).rejects.toMatchObject({
      name: "ApiError",
      status: 422,
      message: "Goal is empty",
    });
  });

  it("views the service offers only sometimes are none when it does not", async () => {
    reply = () => Response.json({ shared: false, author: { id: "u" } });
    await expect(client.loadReadAlong("p")).resolves.toBeNull();
    reply = () => Response.json({ shared: true, author: { id: "u" }, companions: [], companion_count: 0, sources: [] });
    await expect(client.loadReadAlong("p")).resolves.toEqual({
      author: { id: "u" },
      companions: [],
      companion_count: 0,
      sources: [],
    });
    reply = () => Response.json({ available: false });
    await expect(client.loadCuts("p")).resolves.toBeNull();
  });
});
