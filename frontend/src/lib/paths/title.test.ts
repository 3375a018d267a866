import { describe, expect, it } from "vitest";
import { derivePathTitle, titleFromGoal } from "./title";

describe("titleFromGoal", () => {
  it.each([
    [
      "greeting, request and learn-how come off over the rounds",
      "yo, I want to learn how espresso extraction works",
      "Espresso extraction works",
    ],
    [
      "white space is collapsed first",
      "  ok   so  I need to   understand   the tides of the sea ",
      "The tides of the sea",
    ],
    ["a round that would leave under 12 characters is not taken", "help me learn", "Help me learn"],
    ["a short remainder keeps the words before the round", "I want to learn Go", "I want to learn Go"],
    ["a goal that is only an address gives its host", "https://www.example.com/x", "example.com"],
    ["a command around an address gives the host", "make a course out of https://x.org/a", "x.org"],
    [
      "a command and a dangling word around an address come off",
      "please build me a study plan from www.site.dev/page rust lifetimes and",
      "Rust lifetimes",
    ],
    ["a bare www address counts as one", "www.example.org", "example.org"],
    [
      "a sentence end at 24 or later cuts there and keeps its mark",
      "Photosynthesis in desert plants. Then how cacti store water",
      "Photosynthesis in desert plants.",
    ],
    [
      "a sentence end before 24 does not cut",
      "Bread baking. Then sourdough starters and hydration",
      "Bread baking. Then sourdough starters and hydration",
    ],
    [
      "a long goal is cut at a space, loses a dangling connective and ends in an ellipsis",
      "the history of the printing press across europe and the way it changed how people read",
      "The history of the printing press across europe and the way…",
    ],
    [
      "trailing punctuation before the cut comes off",
      "distributed systems consensus protocols raft paxos; viewstamped, replication, leases",
      "Distributed systems consensus protocols raft paxos…",
    ],
    ["an empty goal", "   ", "Untitled path"],
  ])("%s", (_name, goal, title) => {
    expect(titleFromGoal(goal)).toBe(title);
  });

  it("strips at most four rounds", () => {
    expect(titleFromGoal("so help me to learn about teach me understand i need to see how the heart pumps blood")).toBe(
      "I need to see how the heart pumps blood",
    );
  });

  it("never gives more than the limit plus the ellipsis", () => {
    const title = titleFromGoal("a".repeat(40) + " " + "b".repeat(40));
    expect(title.length).toBeLessThanOrEqual(65);
    expect(title.endsWith("…")).toBe(true);
  });
});

describe("derivePathTitle", () => {
  it("prefers the path's own title and falls back to the goal", () => {
    expect(derivePathTitle({ display_title: "Coffee", goal_text: "yo, I want to learn how espresso works" })).toBe(
      "Coffee",
    );
    expect(derivePathTitle({ display_title: "  ", goal_text: "I want to learn how espresso extraction works" })).toBe(
      "Espresso extraction works",
    );
    expect(derivePathTitle({ display_title: null, goal_text: "https://www.example.com/x" })).toBe("example.com");
  });
});
