import { afterEach, describe, expect, it, vi } from "vitest";
import type { PathListEntry } from "../paths/records";
import { libraryEntries, pathCard, pursuitCard } from "./cards";
import { acceptedFileParam } from "./file-param";
import { BROKEN_CONNECTIONS, layoutMap, needsSentence, nodeStates, routeLevels, waypointNeeds } from "./needs";
import { orderEntries } from "./order";
import type { PursuitRecord, Waypoint } from "./records";

const wp = (id: string, state = "ahead", needs?: string[]): Waypoint => ({
  id,
  title: id.toUpperCase(),
  state,
  ...(needs ? { needs } : {}),
});
const pursuit = (waypoints: Waypoint[] | null, fields: Partial<PursuitRecord> = {}): PursuitRecord => ({
  id: "p1",
  title: "Canoe",
  route: waypoints ? { waypoints } : null,
  ...fields,
});

describe("card eyebrows", () => {
  it.each([
    ["three needs-less waypoints, the first reached", [wp("a", "reached"), wp("b"), wp("c")], "Next step · 2 of 3", "B", 33],
    ["one in motion", [wp("a", "reached"), wp("b", "reached"), wp("c", "in_motion")], "Step 3 of 3", "C", 67],
    ["no waypoint whose needs are reached", [wp("b", "ahead", ["c"]), wp("c", "ahead", ["b"])], "Next step", "Continue", 0],
    ["a waypoint without needs where others have them", [wp("a", "ahead", ["b"]), wp("b")], "Next step · 2 of 2", "B", 0],
    ["no waypoints", [], "Next step", "Finish the plan", 0],
  ])("pursuit: %s", (_name, waypoints, eyebrow, label, progress) => {
    const card = pursuitCard(pursuit(waypoints));
    expect([card.nextEyebrow, card.nextLabel, card.progress]).toEqual([eyebrow, label, progress]);
  });

  it.each([
    ["completed", "Completed"],
    ["abandoned", "Set aside"],
  ])("a %s pursuit reads %s and opens", (status, eyebrow) => {
    const card = pursuitCard(pursuit([wp("a")], { status }));
    expect([card.nextEyebrow, card.nextLabel, card.to]).toEqual([eyebrow, "Open", "/pursuits/p1"]);
  });

  const path = (progress: { completed: number; total: number } | undefined, next: PathListEntry["next_checkpoint"]): PathListEntry => ({
    id: "l/1",
    goal_text: "Knots",
    progress,
    next_checkpoint: next,
  });
  it.each([
    ["first lesson, current", { completed: 0, total: 4 }, { id: "c1", title: "Bowline", current: true }, "Lesson 1 of 4", "Bowline", 0],
    ["next lesson", { completed: 2, total: 4 }, { id: "c3", title: "Hitch", current: false }, "Next lesson · 3 of 4", "Hitch", 50],
    ["n capped at the total", { completed: 4, total: 4 }, { id: "c4", current: true }, "Lesson 4 of 4", "Keep going", 100],
    ["no total", undefined, { id: "c1", title: "Bowline", current: false }, "Next lesson", "Bowline", 0],
    ["total 0", { completed: 0, total: 0 }, null, "Next step", "Keep going", 0],
    ["all done", { completed: 3, total: 3 }, null, "Completed", "Revisit", 100],
  ])("path: %s", (_name, progress, next, eyebrow, label, percent) => {
    const card = pathCard(path(progress, next));
    expect([card.nextEyebrow, card.nextLabel, card.progress]).toEqual([eyebrow, label, percent]);
  });

  it("links a path to its next lesson, ids encoded", () => {
    const card = pathCard(path({ completed: 0, total: 1 }, { id: "c?1", current: true }));
    expect([card.to, card.nextTo]).toEqual(["/learn/v4/l%2F1", "/learn/v4/l%2F1/session/c%3F1"]);
  });
});

describe("the library", () => {
  it("lists pursuits and paths by newest activity, ties by kind and id", () => {
    const entries = libraryEntries(
      [
        { id: "old", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-03-01T00:00:00Z" },
        { id: "b", created_at: "2026-02-01T00:00:00Z" },
      ],
      [
        { id: "a", created_at: "2026-02-01T00:00:00Z" },
        { id: "new", created_at: "2026-04-01T00:00:00Z" },
      ],
    );
    expect(entries.map((e) => e.key)).toEqual(["path:new", "pursuit:old", "path:a", "pursuit:b"]);
  });
});

describe("the route map's connections", () => {
  it("chains waypoints when none has needs, and uses the given needs otherwise", () => {
    expect(waypointNeeds([wp("a"), wp("b"), wp("c")])).toEqual([[], ["a"], ["b"]]);
    expect(waypointNeeds([wp("a", "ahead", []), wp("b", "ahead", ["a", "a"]), wp("c")])).toEqual([[], ["a"], []]);
  });

  it.each([
    ["a chain", [wp("a"), wp("b"), wp("c")], true, [0, 1, 2]],
    ["a diamond", [wp("a", "ahead", []), wp("b", "ahead", ["a"]), wp("c", "ahead", ["a"]), wp("d", "ahead", ["b", "c"])], true, [0, 1, 1, 2]],
    ["a two-node cycle", [wp("a", "ahead", ["b"]), wp("b", "ahead", ["a"])], false, [0, 1]],
    ["an unknown prerequisite", [wp("a", "ahead", ["zz"]), wp("b", "ahead", [])], false, [0, 1]],
    ["a repeated id", [wp("a", "ahead", []), wp("a", "ahead", [])], false, [0, 1]],
  ])("%s", (_name, waypoints, valid, levels) => {
    expect(routeLevels(waypoints)).toMatchObject({ valid, levels });
  });

  it("names the notice for broken connections, and a cycle leaves every step waiting", () => {
    const cycle = [wp("a", "ahead", ["b"]), wp("b", "ahead", ["a"])];
    expect(nodeStates(cycle, routeLevels(cycle))).toEqual(["waiting", "waiting"]);
    expect(BROKEN_CONNECTIONS).toBe("The connections need updating. You can still explore each step.");
  });

  it("states each step's prerequisites and readiness", () => {
    const route = [wp("a", "reached", []), wp("b", "ahead", ["a"]), wp("c", "ahead", ["a", "b"])];
    const graph = routeLevels(route);
    expect(nodeStates(route, graph)).toEqual(["reached", "ready", "waiting"]);
    expect(graph.needs.map((n) => needsSentence(route, n))).toEqual(["No prerequisites.", "After A", "After A and B"]);
  });

  it("lays out levels 108 px apart, widths clamped, and a skipped level through a placeholder", () => {
    const route = [wp("a", "ahead", []), wp("b", "ahead", ["a"]), wp("c", "ahead", ["a", "b"])];
    const map = layoutMap(route, routeLevels(route), 600);
    expect(map.nodeWidth).toBe(224);
    expect(map.height).toBe(24 + 3 * 76 + 2 * 32);
    const real = map.nodes.filter((n) => n.index >= 0).map((n) => [n.index, n.y]);
    expect(real).toEqual([[0, 12], [1, 120], [2, 228]]);
    const skip = map.edges.find((e) => e.from === 0 && e.to === 2)!;
    expect(skip.points).toHaveLength(3);
    // On a narrow canvas two nodes side by side shrink to the smallest width.
    const wide = [wp("a", "ahead", []), wp("b", "ahead", [])];
    expect(layoutMap(wide, routeLevels(wide), 300).nodeWidth).toBe(140);
  });
});

describe("the shelf's order", () => {
  const e = (key: string, createdAt: string) => ({ key, createdAt });
  it("puts entries the saved order does not name first, newest first, then the saved order", () => {
    const entries = [e("pursuit:old", "2026-01-01"), e("path:x", "2026-01-02"), e("pursuit:new", "2026-05-01"), e("path:y", "2026-03-01")];
    expect(orderEntries(entries, ["path:x", "pursuit:old", "path:gone"]).map((x) => x.key)).toEqual([
      "pursuit:new",
      "path:y",
      "path:x",
      "pursuit:old",
    ]);
    expect(orderEntries(entries, []).map((x) => x.key)).toEqual(["pursuit:new", "path:y", "path:x", "pursuit:old"]);
  });
});

describe("the file parameter", () => {
  it.each([
    ["files/notes.md", "files/notes.md"],
    ["sources/web/page.html", "sources/web/page.html"],
    ["files/../secret.md", null],
    ["files/./notes.md", null],
    ["files//notes.md", null],
    ["files/notes.md/", null],
    ["files/a\\..\\b.md", null],
    ["other/notes.md", null],
    ["/files/notes.md", null],
    ["", null],
  ])("%s", (value, expected) => {
    expect(acceptedFileParam(value)).toBe(expected);
  });
});

describe("the shared event stream", () => {
  afterEach(() => {
    vi.resetModules();
    vi.doUnmock("../events/event-stream");
  });

  it("opens one stream for two listeners, greets the late one at once, and stops with the last", async () => {
    const opened: ((event: Record<string, unknown>) => void)[] = [];
    const stop = vi.fn();
    vi.doMock("../events/event-stream", () => ({
      openEventStream: (_url: string, _key: string, _id: string, _open: string, listener: (e: Record<string, unknown>) => void) => {
        opened.push(listener);
        return stop;
      },
    }));
    const { openPursuitEvents } = await import("./events");
    const first: string[] = [];
    const second: string[] = [];
    const leaveFirst = openPursuitEvents("p1", (e) => first.push(e.type));
    opened[0]!({ type: "pursuit:stream_open", pursuit_id: "p1" });
    const leaveSecond = openPursuitEvents("p1", (e) => second.push(`${e.type}:${String(e.event?.type ?? "")}`));
    expect(opened).toHaveLength(1);
    expect(second).toEqual(["pursuit:stream_open:"]);
    opened[0]!({ type: "route_written", pursuit_id: "p1" });
    expect(second.at(-1)).toBe("pursuit:event:route_written");
    expect(first).toEqual(["pursuit:stream_open", "pursuit:event"]);
    leaveFirst();
    expect(stop).not.toHaveBeenCalled();
    leaveSecond();
    expect(stop).toHaveBeenCalledTimes(1);
  });
});

describe("hyphenation", () => {
  it("marks soft breaks in long words and leaves short ones", async () => {
    const { hyphenated } = await import("./hyphenate");
    expect(hyphenated("Understand photosynthesis")).toMatch(/pho\u00ADto/);
    expect(hyphenated("Tie a knot")).toBe("Tie a knot");
  });
});

describe("the lineage", () => {
  const at = (n: number) => `2026-11-02T09:00:0${n}.000Z`;
  const ev = (n: number, type: string, payload: Record<string, unknown>) => ({ id: `e${n}`, type, created_at: at(n), payload });
  const written = (n: number, waypoints: Waypoint[]) => ev(n, "route_written", { route: { waypoints } });

  it("keeps a lesson raised before any waypoint was touched loose, and places later ones at the current mark", async () => {
    const { buildLineage } = await import("./lineage");
    const history = [
      written(0, [wp("a"), wp("b")]),
      ev(1, "lesson_created", { path_id: "l1", goal_text: "Why?" }),
      written(2, [{ ...wp("a", "in_motion"), marks: [{ text: "Drew it" }] }, wp("b")]),
      ev(3, "lesson_created", { path_id: "l2", goal_text: "How?" }),
    ];
    const lineage = buildLineage(history, null);
    expect(lineage.looseLessons.map((l) => l.pathId)).toEqual(["l1"]);
    expect(lineage.waypoints[0]!.marks[0]).toMatchObject({ at: at(2), lessons: [{ pathId: "l2" }] });
    expect(lineage.waypoints[0]!.startedAt).toBe(at(2));
    expect(lineage.latest?.id).toBe("a");
  });

  it("keeps a file at the waypoint of its first save with the time of its last, and loosens it when that waypoint goes", async () => {
    const { buildLineage } = await import("./lineage");
    const history = [
      written(0, [wp("a", "in_motion"), wp("b")]),
      ev(1, "files_saved", { paths: ["files/plan.md"] }),
      written(2, [wp("a", "reached"), wp("b", "in_motion")]),
      ev(3, "files_saved", { paths: ["files/plan.md"] }),
    ];
    const lineage = buildLineage(history, null);
    expect(lineage.waypoints[0]!.files).toEqual([{ path: "files/plan.md", at: at(3) }]);
    expect(buildLineage(history, { waypoints: [wp("b")] }).looseFiles).toEqual([{ path: "files/plan.md", at: at(3) }]);
  });
});

describe("the timeline", () => {
  const day = (d: number, h = 10) => new Date(2026, 10, d, h).toISOString();
  const lineageWith = async (history: Parameters<typeof import("./lineage").buildLineage>[0]) =>
    (await import("./lineage")).buildLineage(history, null);

  it("groups entries by day, newest first, sums up closed days, and gives each day one dot", async () => {
    const { axisDots, daySummary, timelineDays, timelineEntries } = await import("./timeline");
    const lineage = await lineageWith([
      { id: "e1", type: "route_written", created_at: day(1), payload: { route: { waypoints: [{ ...wp("a", "in_motion"), marks: [{ text: "Cut" }] }] } } },
      { id: "e2", type: "lesson_created", created_at: day(3), payload: { path_id: "l1", goal_text: "Why?" } },
      { id: "e3", type: "lesson_created", created_at: day(3, 11), payload: { path_id: "l2", goal_text: "How?" } },
      { id: "e4", type: "files_saved", created_at: day(5), payload: { paths: ["files/x.md"] } },
    ]);
    const moments = [{ id: "m1", media_url: "data:image/png;base64,AA", caption: "", created_at: day(5, 12) }];
    const entries = timelineEntries(lineage, moments);
    // The photo has no waypoint of its own and takes the one of the entry before it.
    expect(entries.at(-1)).toMatchObject({ kind: "moment", waypointId: "a" });
    const days = timelineDays(entries);
    expect(days.map((d) => d.entries.length)).toEqual([2, 2, 1]);
    expect(days.map((d) => daySummary(d, (id) => id !== "l2"))).toEqual(["1 kept", "1 question waiting", "1 done"]);
    const dots = axisDots(days, 400);
    expect(dots).toHaveLength(3);
    expect(dots.find((d) => d.photo)!.size).toBe(44);
    expect(dots.map((d) => d.x)).toEqual([...dots.map((d) => d.x)].sort((a, b) => a - b));
    for (const d of dots) expect(d.x - d.hit / 2).toBeGreaterThanOrEqual(0);
  });

  it("labels days today, yesterday, by weekday within six days, else by date", async () => {
    const { dayLabel } = await import("./timeline");
    const now = new Date(2026, 10, 12, 15).getTime();
    expect(["2026-11-12", "2026-11-11", "2026-11-07", "2026-11-05"].map((k) => dayLabel(k, now))).toEqual([
      "today",
      "yesterday",
      "Saturday",
      "November 5",
    ]);
  });
});

describe("the understanding score", () => {
  it.each([
    ["no lessons", [], null],
    ["one closed, one untouched", [{ path_id: "a", state: "read" }, { path_id: "b", state: "unread" }], "50%"],
    ["started, at least 0.15", [{ path_id: "a", state: "started", progress: 0.05 }], "15%"],
    ["a little under a tenth", [{ path_id: "a", state: "opened" }, { path_id: "b", state: "unread" }, { path_id: "c", state: "unread" }, { path_id: "d", state: "unread" }], "<10%"],
    ["nothing at all", [{ path_id: "a", state: "unread" }], "0%"],
  ])("%s", async (_name, lessons, expected) => {
    const { understandingText } = await import("./score");
    const map = new Map(lessons.map((l) => [l.path_id, l]));
    expect(understandingText(lessons.map((l) => l.path_id), map)).toBe(expected);
  });
});
