import { describe, expect, it } from "vitest";
import type { MemberProfile } from "../people/member-profile";
import { messageOpening, selfIntroduction } from "./opening";
import { profilePath, publicPreview, subjectOf, type Profile } from "./profile";
import { heatmapWeeks, weekTooltip, yearSummary } from "./year-heatmap";

describe("whose profile a route names", () => {
  it.each([
    [undefined, "/api/user-profile"],
    ["@alice", "/api/user-profile/@alice"],
    ["@a/b", "/api/user-profile/@a%2Fb"],
    ["u-42", "/api/user-profile/u-42"],
  ])("%s reads %s", (param, path) => {
    expect(profilePath(subjectOf(param))).toBe(path);
  });
});

describe("publicPreview", () => {
  const profile = (privacy: Profile["privacy_settings"]): Profile => ({
    id: "u1",
    display_name: "Ada",
    bio: "Compilers",
    learning_fields: ["Rust"],
    interests: [{ topic: "Type systems" }],
    stats: { points: 10 },
    links: ["https://example.test"],
    privacy_settings: privacy,
  });

  it("hides a ghost as missing and a non-public profile as private", () => {
    expect(publicPreview(profile({ ghost_mode: true }))).toEqual({ shown: false, reason: "missing" });
    expect(publicPreview(profile({ profile_visibility: "followers_only" }))).toEqual({
      shown: false,
      reason: "private",
    });
  });

  it("keeps only the public parts, and the name and bio always", () => {
    const seen = publicPreview(profile({ stats: "followers_only", links: "private", learning_fields: "public" }));
    expect(seen.shown && seen.showStats).toBe(false);
    if (!seen.shown) throw new Error("hidden");
    expect(seen.profile).toMatchObject({ display_name: "Ada", bio: "Compilers", stats: null, links: [] });
    expect(seen.profile.learning_fields).toEqual(["Rust"]);
    const open = publicPreview(profile({}));
    expect(open.shown && open.showStats && open.profile.stats).toEqual({ points: 10 });
  });
});

describe("the year heatmap", () => {
  const day = (n: number, lessons = 1) => ({ date: `2026-03-${String(n).padStart(2, "0")}`, lessons });

  it("cuts weeks from the newest end, the oldest partial week first", () => {
    const weeks = heatmapWeeks([...Array.from({ length: 10 }, (_, i) => day(10 - i))]);
    expect(weeks.map((w) => [w.start, w.lessons])).toEqual([
      ["2026-03-01", 3],
      ["2026-03-04", 7],
    ]);
  });

  it.each([
    [0, 0],
    [3, 1],
    [4, 2],
    [6, 2],
    [9, 3],
    [10, 4],
  ])("%i lessons in a week is level %i", (lessons, level) => {
    expect(heatmapWeeks([day(1, lessons)])[0]!.level).toBe(level);
  });

  it("shows the last 52 weeks, and 52 empty ones ending today without days", () => {
    const year = Array.from({ length: 400 }, (_, i) => ({
      date: new Date(Date.UTC(2025, 0, 1 + i)).toISOString().slice(0, 10),
      lessons: 1,
    }));
    const weeks = heatmapWeeks(year);
    expect(weeks).toHaveLength(52);
    expect(weeks.at(-1)!.start).toBe(year.at(-7)!.date);
    const empty = heatmapWeeks([], new Date(Date.UTC(2026, 5, 10)));
    expect(empty).toHaveLength(52);
    expect(empty.at(-1)!.start).toBe("2026-06-04");
  });

  it("reads its tooltips and summary", () => {
    expect(weekTooltip({ start: "2026-03-04", lessons: 0, level: 0 })).toBe("Week of Mar 4 · a quiet week");
    expect(weekTooltip({ start: "2026-03-04", lessons: 1, level: 1 })).toBe("Week of Mar 4 · 1 lesson");
    const today = new Date(Date.UTC(2026, 2, 20));
    // Sunday 8 March and Monday 9 March fall in two Monday-based weeks; 2025 does not count.
    const days = [day(8), day(9), day(10), { date: "2025-12-30", lessons: 2 }];
    expect(yearSummary({ days, streak: { current: 1 } }, today)).toBe("Learned something 2 weeks this year.");
    expect(yearSummary({ days: [day(9)], streak: { current: 4 } }, today)).toBe(
      "Learned something 1 week this year · 4-day streak",
    );
  });
});

describe("the opening of a message", () => {
  const member = (fields: Partial<MemberProfile>): MemberProfile => ({
    displayName: "Grace Hopper",
    building: [],
    knows: [],
    learning: [],
    lookingFor: [],
    groups: [],
    ...fields,
  });

  it.each([
    [{ orrivale: "Building a compiler!" }, "I'm Ada, building a compiler."],
    [{ orrivale: "AIming high" }, "I'm Ada, AIming high."],
    [{ building: [{ title: "Loom" }] }, "I'm Ada, working on Loom."],
    [{ orrivale: "Compilers for everyone." }, "I'm Ada. Compilers for everyone."],
    [{}, "I'm Ada."],
  ] as Array<[Partial<MemberProfile>, string]>)("introduces a viewer with %j as %j", (fields, intro) => {
    expect(selfIntroduction(member({ displayName: "Ada Lovelace", ...fields }))).toBe(intro);
  });

  it("greets, introduces, names the wish and offers help when it matched", () => {
    const viewer = member({ displayName: "Ada Lovelace" });
    expect(messageOpening(member({ lookingFor: ["A Rust mentor."] }), viewer, "Rust reviewers!")).toBe(
      "Hi Grace! I'm Ada. Saw on your profile you're looking for rust reviewers. I think I can help: ",
    );
    expect(messageOpening(member({ lookingFor: ["A Rust mentor."] }), viewer)).toBe(
      "Hi Grace! I'm Ada. Saw on your profile you're looking for a Rust mentor. ",
    );
    expect(messageOpening(member({ displayName: " " }), null)).toBe("Hi! ");
  });
});
