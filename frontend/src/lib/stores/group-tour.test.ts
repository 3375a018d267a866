import { describe, expect, it } from "vitest";
import {
  effectiveWalkthrough,
  groupStepWords,
  membersPhrase,
  nextGroupStep,
  readShowcase,
  readWalkthrough,
  tourPageOf,
  tourStartFor,
  walkthroughPending,
  type ShowcaseKind,
  type StepId,
  type TourContext,
} from "./group-tour";

describe("the group tour's walkthrough state", () => {
  it.each([
    [{ community_id: "g1", group: "pending", space: "pending" }, true],
    [{ community_id: "g1", group: "done", space: "pending" }, true],
    [{ community_id: "g1", group: "done", space: "skipped" }, false],
    [{ group: "pending", space: "done" }, false],
    [{ community_id: "g1", group: "later" }, false],
    [null, false],
  ])("%j is pending: %s", (value, pending) => {
    expect(walkthroughPending(readWalkthrough(value))).toBe(pending);
  });

  it("puts what this page recorded for the same user over the profile's copy, and ignores another user's", () => {
    const profile = { community_id: "g1", group: "pending", space: "pending" };
    const local = { userId: "u1", walkthrough: { group: "done" as const } };
    expect(effectiveWalkthrough("u1", profile, local)).toEqual({ communityId: "g1", group: "done", space: "pending" });
    expect(effectiveWalkthrough("u2", profile, local).group).toBe("pending");
  });
});

describe("the group tour's order", () => {
  const walk = (showcase: ShowcaseKind | null, from: StepId = "hello") => {
    const seen: StepId[] = [from];
    for (let id: StepId | null = nextGroupStep(from, showcase); id; id = nextGroupStep(id, showcase)) seen.push(id);
    return seen;
  };
  const space = ["home", "composer", "integrations-link", "power", "back-to-chat", "bye", "vanish"];

  it.each([
    ["channel", ["hello", "group", "showcase", "ask", "to-space", ...space]],
    ["first", ["hello", "group", "first", "first-on-it", "to-space", ...space]],
    [null, ["hello", "group", "to-space", ...space]],
  ] as const)("with a %s showcase it walks its own steps", (kind, steps) => {
    expect(walk(kind)).toEqual(steps);
  });

  it("reaches first-own only by asking in one's own words, and goes on from it to first-on-it", () => {
    expect(nextGroupStep("first-own", "first")).toBe("first-on-it");
    expect(walk("first", "group")).not.toContain("first-own");
  });
});

describe("where the group tour runs", () => {
  it.each([
    ["/social/g1", "group"],
    ["/social/g%31", "group"],
    ["/social/g2", null],
    ["/social/g1/shelf/x", null],
    ["/chat", "chat"],
    ["/chat/gen-1", "chat"],
    ["/chat/dm/d1", null],
    ["/integrations", "integrations"],
    ["/", null],
  ])("%s is the tour's %s page", (path, page) => {
    expect(tourPageOf(path, "g1")).toBe(page);
  });

  it("starts the group part on its group, and the space part in the chat once the group part is over", () => {
    const w = (group: string, space: string) => readWalkthrough({ community_id: "g1", group, space });
    expect(tourStartFor(w("pending", "pending"), "group")).toBe("hello");
    expect(tourStartFor(w("pending", "pending"), "chat")).toBeNull();
    expect(tourStartFor(w("done", "pending"), "chat")).toBe("home");
    expect(tourStartFor(w("done", "pending"), "integrations")).toBeNull();
    expect(tourStartFor(w("skipped", "skipped"), "chat")).toBeNull();
  });
});

describe("the group tour's words", () => {
  it.each([
    [[], ""],
    [["Ana"], " with Ana"],
    [["Ana", "Bo"], " with Ana and Bo"],
    [["Ana", "Bo", "Cy"], " with Ana, Bo and 1 other"],
    [["Ana", "Bo", "Cy", "Di"], " with Ana, Bo and 2 others"],
  ])("members %j read %j", (names, phrase) => {
    expect(membersPhrase(names)).toBe(phrase);
  });

  it("falls back to Coach and this group, and says the showcase's own line and lead", () => {
    const context: TourContext = {
      coachName: null,
      groupName: null,
      memberNames: [],
      showcase: null,
      firstFailed: false,
    };
    expect(groupStepWords("hello", context)).toBe("Hi, I'm Coach. I help this whole group.");
    expect(groupStepWords("group", context)).toBe("This is this group.");
    const channel = readShowcase({ kind: "channel", channel_id: "c1", line: "Plans live here." });
    expect(groupStepWords("showcase", { ...context, showcase: channel })).toBe("Plans live here.");
    const first = readShowcase({
      kind: "first",
      lead: "Try one.",
      choices: [{ label: "Plan", ask: "@coach plan" }, {}],
    });
    expect(first?.choices).toEqual([{ label: "Plan", ask: "@coach plan" }]);
    expect(groupStepWords("first", { ...context, showcase: first })).toBe(
      "Try one. Pick one and I'll build it, then keep it current as you all talk.",
    );
    expect(groupStepWords("first", { ...context, showcase: first, firstFailed: true })).toBe(
      "That didn't reach the group. Pick one again, or tell me something else.",
    );
    expect(readShowcase({ kind: "poster" })).toBeNull();
  });
});
