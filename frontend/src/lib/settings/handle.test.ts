import { describe, expect, it } from "vitest";
import { handleProblem, normaliseHandle } from "./handle";

describe("the handle field", () => {
  it.each([
    ["@John.Smith", "johnsmith"],
    ["@@ada", "ada"],
    ["mid@dle", "middle"],
    ["Émile Zola", "milezola"],
    ["snake_case_9", "snake_case_9"],
    ["x".repeat(40), "x".repeat(30)],
  ])("%j becomes %j", (typed, expected) => {
    expect(normaliseHandle(typed)).toBe(expected);
  });

  it.each([
    ["ab", "Usernames are at least 3 characters."],
    ["_ada", "Usernames cannot start with an underscore."],
    ["ada", null],
  ])("%j: %j", (handle, problem) => {
    expect(handleProblem(handle)).toBe(problem);
  });
});
