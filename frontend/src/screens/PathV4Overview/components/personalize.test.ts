import { describe, expect, it } from "vitest";
import { personalizeIntro } from "./PersonalizePathDialog";

const change = { id: "x", kind: "drop" as const, title: "Knots 101" };

describe("the personalisation's opening words", () => {
  it.each([
    [
      { has_reading: false, changes: [], author_name: "Grace" },
      "Grace planned this for themselves. I haven't seen enough of your learning yet to say what you can skip - tell me what you already know and I'll re-cut it around that.",
    ],
    [
      { has_reading: true, changes: [] },
      "This path was planned for someone else. Nothing in it needs cutting for you, but say what's off and I'll re-cut it.",
    ],
    [
      { has_reading: false, changes: [change], author_name: "Grace" },
      "Grace planned this for themselves. Here's what I'd change for you.",
    ],
  ])("%j", (over, text) => {
    expect(personalizeIntro({ known: [], gaps: [], ...over })).toBe(text);
  });
});
