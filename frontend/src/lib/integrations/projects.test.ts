import { describe, expect, it } from "vitest";
import { laterTime, mergeProjects, needsProgressPoll, visibleFolders } from "./projects";
import { emptyServiceProject, readFolder, type LocalProject, type Project, type ServiceProject } from "./records";

const service = (directory: string, fields: Partial<ServiceProject> = {}): ServiceProject => ({
  ...emptyServiceProject(directory),
  ...fields,
});
const local = (directory: string, fields: Partial<LocalProject> = {}): LocalProject => ({
  directory,
  name: directory.split("/").pop()!,
  harnesses: [],
  workspaces: [directory],
  last_session_at: null,
  available_session_count: 0,
  available_trace_bytes: 0,
  remote: null,
  ...fields,
});

describe("mergeProjects", () => {
  it("folds a local workspace of a service project into that project, keeping both sets of workspaces", () => {
    const merged = mergeProjects(
      [
        service("/w/app", {
          workspaces: ["/w/app", "/w/app-web"],
          harnesses: ["codex"],
          connected: true,
          sync_remaining: 4,
          pursuit_title: "Ship it",
        }),
      ],
      [local("/w/app-web", { harnesses: ["claude_code", "codex"], workspaces: ["/w/app-web", "/w/app-web/sub"] })],
      ["/w/app-web"],
    );
    expect(merged).toHaveLength(1);
    expect(merged[0]).toMatchObject({
      directory: "/w/app-web",
      harnesses: ["codex", "claude_code"],
      workspaces: ["/w/app", "/w/app-web", "/w/app-web/sub"],
      connected: true,
      sync_remaining: 4,
      pursuit_title: "Ship it",
      available_on_this_device: true,
    });
  });

  it.each([
    { name: "registered by this device", registered: ["/w/a"], twin: {}, connected: true },
    { name: "connected elsewhere only", registered: [], twin: { connected: true }, connected: false },
    {
      name: "connected without a device",
      registered: [],
      twin: { connected: true, connected_without_device: true, connected_at: "2026-12-01T00:00:00Z" },
      connected: true,
    },
    { name: "not connected", registered: [], twin: { connected_at: "2026-12-01T00:00:00Z" }, connected: false },
  ])("is connected when $name: $connected", ({ registered, twin, connected }) => {
    const [merged] = mergeProjects([service("/w/a", twin)], [local("/w/a")], registered);
    expect(merged!.connected).toBe(connected);
    if (!connected) expect(merged!.connected_at).toBeNull();
  });

  it("lists service projects not found here after the local ones, unchangeable from this device", () => {
    const merged = mergeProjects(
      [service("/far", { last_session_at: "2026-12-20T00:00:00Z" }), service("/near")],
      [local("/near", { last_session_at: "2026-12-10T00:00:00Z" })],
      [],
    );
    expect(merged.map((p) => [p.directory, p.available_on_this_device])).toEqual([
      ["/far", false],
      ["/near", true],
    ]);
  });

  it("sorts by the moment of the newest session, not by its text, with unknown times last", () => {
    const merged = mergeProjects(
      [],
      [
        local("/none"),
        local("/utc", { last_session_at: "2026-12-20T09:30:00Z" }),
        // 10:00 at +02:00 is 08:00 UTC: older than /utc although its text sorts after it.
        local("/offset", { last_session_at: "2026-12-20T10:00:00+02:00" }),
      ],
      [],
    );
    expect(merged.map((p) => p.directory)).toEqual(["/utc", "/offset", "/none"]);
  });

  it("takes the later session time of twin and local record", () => {
    const [merged] = mergeProjects(
      [service("/a", { last_session_at: "2026-12-20T12:00:00+01:00" })],
      [local("/a", { last_session_at: "2026-12-20T11:30:00Z" })],
      [],
    );
    expect(merged!.last_session_at).toBe("2026-12-20T11:30:00Z");
  });
});

describe("laterTime", () => {
  it.each([
    ["2026-01-02T00:00:00Z", "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"],
    ["2026-01-01T09:00:00+05:00", "2026-01-01T05:00:00Z", "2026-01-01T05:00:00Z"],
    [null, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"],
    ["2026-01-01T00:00:00Z", "garbage", "2026-01-01T00:00:00Z"],
    [null, null, null],
  ])("of %s and %s is %s", (a, b, later) => expect(laterTime(a, b)).toBe(later));
});

describe("visibleFolders", () => {
  it("keeps this device's folders and those bound to none", () => {
    const folders = [
      readFolder({ directory: "/mine", device_id: "d1" }),
      readFolder({ directory: "/theirs", device_id: "d2" }),
      readFolder({ directory: "/anywhere" }),
    ];
    expect(visibleFolders(folders, "d1").map((f) => f.directory)).toEqual(["/mine", "/anywhere"]);
  });
});

describe("needsProgressPoll", () => {
  const project = (fields: Partial<Project>): Project => ({
    ...service("/p"),
    available_on_this_device: true,
    ...fields,
  });
  it.each([
    { fields: { connected: true, processing_status: "processing" as const }, poll: true },
    { fields: { connected: true, sync_remaining: 3 }, poll: true },
    { fields: { connected: false, sync_remaining: 3 }, poll: false },
    { fields: { connected: true, processing_status: "ready" as const, mirrored_sessions: 9 }, poll: false },
  ])("with $fields: $poll", ({ fields, poll }) => expect(needsProgressPoll([project(fields)])).toBe(poll));
});
