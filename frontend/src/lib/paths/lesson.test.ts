import { describe, expect, it } from "vitest";
import { buildScenes, dwellShares, figureNumbers, headingOf, mergeBeats, waitingFor } from "./lesson";
import { EMPTY_LESSON, LESSON_FAILED, lessonReducer, type LessonState } from "./lesson-state";
import type { Beat } from "./records";

let order = 0;
function beat(type: string, payload: Record<string, unknown> = {}, fields: Partial<Beat> = {}): Beat {
  order += 1;
  return {
    id: fields.id ?? `b${order}`,
    checkpoint_id: "c1",
    type,
    order_index: fields.order_index ?? order,
    payload,
    ...fields,
  };
}
const words = (n: number) => Array.from({ length: n }, () => "word").join(" ");
const still = () => beat("interactive", { widget: { kind: "custom", config: { still: true, html: "<p>x</p>" } } });
const shape = (beats: Beat[]) =>
  buildScenes(beats, "Lesson").map((s) => `${s.kind}:${s.beats.map((b) => b.beat.type).join("+")}`);

describe("scenes", () => {
  it.each([
    [
      "a check after 100 words of prose joins it",
      [beat("teach", { markdown: words(100) }), beat("check")],
      ["read:teach+check"],
    ],
    [
      "a check after 130 words starts a challenge",
      [beat("teach", { markdown: words(130) }), beat("check")],
      ["read:teach", "challenge:check"],
    ],
    [
      "the words of every prose beat in the scene count together",
      [beat("hook", { markdown: words(70) }), still(), beat("teach", { markdown: words(60) }), beat("check")],
      ["spark:hook+interactive+teach", "challenge:check"],
    ],
    [
      "a still figure joins the prose before it, and the prose after joins it",
      [beat("teach"), still(), beat("example")],
      ["read:teach+interactive+example"],
    ],
    [
      "a second still figure opens its own scene",
      [beat("teach"), still(), still()],
      ["read:teach+interactive", "lab:interactive"],
    ],
    [
      "a widget after a check does not join",
      [beat("teach"), beat("check"), beat("interactive", { widget: { kind: "ordering" } })],
      ["read:teach+check", "lab:interactive"],
    ],
    ["prose after prose starts a new scene", [beat("hook"), beat("teach")], ["spark:hook", "read:teach"]],
    [
      "each kind by its first non-still beat",
      [beat("voice_checkin"), beat("recap"), beat("sandbox_task")],
      ["teach-back:voice_checkin", "landing:recap", "challenge:sandbox_task"],
    ],
  ])("%s", (_name, beats, expected) => {
    expect(shape(beats)).toEqual(expected);
  });

  it("sorts by order before grouping, and names scenes by their first heading", () => {
    const late = beat("check", {}, { id: "late", order_index: 50 });
    const early = beat("teach", { markdown: "intro\n  ## The *bloom* `step`\nmore" }, { id: "early", order_index: 1 });
    const scenes = buildScenes([late, early], "Burr sizes");
    expect(scenes.map((s) => [s.id, s.label])).toEqual([["scene-early", "The bloom step"]]);
    expect(buildScenes([beat("teach", { markdown: "#### too deep" })], "Burr sizes")[0]!.label).toBe("Burr sizes");
    expect(headingOf(beat("interactive", { intro_md: "# Try it" }))).toBe("Try it");
    expect(headingOf(beat("teach", { markdown: "    # indented four is code" }))).toBeNull();
  });
});

describe("dwell shares", () => {
  it("splits a scene's time by the reading beats' estimates, leaving work beats out", () => {
    const [scene] = buildScenes(
      [
        beat("hook", { markdown: "a" }, { est_seconds: 30 }),
        beat("interactive", { widget: { kind: "custom", config: { still: true } } }, { est_seconds: 500 }),
        beat("teach", {}, { est_seconds: 90 }),
      ],
      "L",
    );
    expect(dwellShares(scene!, 60).map((s) => s.seconds)).toEqual([15, 45]);
  });

  it("shares equally when no beat has an estimate, and reports nothing for no time", () => {
    const [scene] = buildScenes(
      [beat("teach", {}, { est_seconds: 0 }), still(), beat("example", {}, { est_seconds: 0 })],
      "L",
    );
    expect(dwellShares(scene!, 10).map((s) => s.seconds)).toEqual([5, 5]);
    expect(dwellShares(scene!, 0)).toEqual([]);
  });
});

describe("beats and waiting", () => {
  it("merges by id in order, the incoming copy winning", () => {
    const a = beat("teach", {}, { id: "a", order_index: 2 });
    const b = beat("teach", {}, { id: "b", order_index: 1 });
    const a2 = { ...a, payload: { markdown: "new" } };
    expect(mergeBeats([a, b], [a2]).map((x) => [x.id, x.payload?.markdown])).toEqual([
      ["b", undefined],
      ["a", "new"],
    ]);
  });

  it.each([
    [[], true, true],
    [[], false, false],
    [["teach", "check"], true, false],
    [["check", "research"], false, true],
    [["hook"], false, true],
    [["recap"], true, false],
  ])("after %j with the service saying %s, waiting is %s", (types, serviceSays, expected) => {
    expect(
      waitingFor(
        types.map((t) => beat(t)),
        serviceSays,
      ),
    ).toBe(expected);
  });
});

describe("the lesson state", () => {
  const open = (state: LessonState, answer: Record<string, unknown>, restored = null as never) =>
    lessonReducer(state, { type: "opened", answer, restored });

  it("keeps a stored resume beat over the service's and drops stored beats for the answer's", () => {
    const stored = { beats: [beat("teach", {}, { id: "old" })], resumeBeatId: "old", waiting: false, streamDone: true };
    let state = lessonReducer(EMPTY_LESSON, { type: "restore", stored });
    const arrived = beat("teach", {}, { id: "arrived", order_index: 99 });
    state = lessonReducer(state, {
      type: "event",
      checkpointId: "c1",
      event: { type: "lp4:beat_ready", beat: arrived },
    });
    state = lessonReducer(state, {
      type: "opened",
      answer: { beats: [beat("check", {}, { id: "s1", order_index: 1 })], resume_beat_id: "s1", stream_done: false },
      restored: stored,
    });
    expect(state.beats.map((b) => b.id)).toEqual(["s1", "arrived"]);
    expect(state.resumeBeatId).toBe("old");
    expect(state.waiting).toBe(true);
  });

  it("awaits nothing once the service has written the whole lesson, even after prose", () => {
    const prose = [beat("check", {}, { order_index: 1 }), beat("example", {}, { order_index: 2 })];
    expect(open(EMPTY_LESSON, { beats: prose, stream_done: false }).waiting).toBe(true);
    expect(open(EMPTY_LESSON, { beats: prose, stream_done: true }).waiting).toBe(false);
  });

  it("knows the resume beat once answered even when the service names none", () => {
    const state = open(lessonReducer(EMPTY_LESSON, { type: "restore", stored: null }), { beats: [], waiting: true });
    expect(state.resumeBeatId).not.toBeNull();
    expect(state.waiting).toBe(true);
  });

  it("ignores beat events of another lesson and clears waiting on its own lesson's error", () => {
    let state = open(EMPTY_LESSON, { beats: [beat("teach", {}, { id: "t" })] });
    state = lessonReducer(state, {
      type: "event",
      checkpointId: "c1",
      event: { type: "lp4:beat_ready", beat: { ...beat("check"), checkpoint_id: "c2" } },
    });
    expect(state.beats.map((b) => b.id)).toEqual(["t"]);
    state = lessonReducer(state, {
      type: "event",
      checkpointId: "c1",
      event: { type: "lp4:error", checkpoint_id: "c2" },
    });
    expect(state.error).toBeNull();
    state = lessonReducer(state, { type: "event", checkpointId: "c1", event: { type: "lp4:error" } });
    expect([state.error, state.waiting]).toEqual([LESSON_FAILED, false]);
  });

  it("a grade removes the skipped mark, and a close's recap joins the beats", () => {
    let state = open(EMPTY_LESSON, { beats: [beat("check", { skipped: true }, { id: "q", order_index: 1 })] });
    state = lessonReducer(state, { type: "graded", beatId: "q", graded: { is_correct: true } });
    expect(state.beats[0]!.payload?.skipped).toBeUndefined();
    state = lessonReducer(state, {
      type: "closed",
      result: { recap: beat("recap", { lines: ["x"] }, { id: "r", order_index: 9 }) },
    });
    expect(state.beats.map((b) => b.id)).toEqual(["q", "r"]);
  });
});

describe("figure numbers in the edition look", () => {
  it("numbers every practice beat across scenes in reading order, leaving prose and still figures out", () => {
    const beats = [
      beat("teach", { markdown: words(200) }, { id: "t1" }),
      beat("check", {}, { id: "c1" }),
      { ...still(), id: "s1" },
      beat("interactive", { widget: { kind: "ordering" } }, { id: "i1" }),
      beat("teach", { markdown: words(10) }, { id: "t2" }),
      beat("sandbox_task", {}, { id: "x1" }),
      beat("voice_checkin", {}, { id: "v1" }),
      beat("research", {}, { id: "r1" }),
      beat("summary", {}, { id: "m1" }),
    ];
    const scenes = buildScenes(beats, "Lesson");
    expect(scenes.length).toBeGreaterThan(1);
    expect([...figureNumbers(scenes)]).toEqual([
      ["c1", 1],
      ["i1", 2],
      ["x1", 3],
      ["v1", 4],
      ["r1", 5],
    ]);
  });
});
