import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { arrivalOnEvent, arrivalOnSteer, learnTogetherLink } from "./arrival";
import { asksForCall } from "./call-request";
import { dragSelection, markedDuration, previewSentence, slotKey, weekDays } from "./calendar";
import { filledLinks, linkFields, memberIdentity } from "./member-steps";
import { emailProblem, identityProblems, identitySaveError } from "./identity-rules";
import { gridWeeks, pendingStepId, scheduleOutcome } from "./plan-rules";

describe("identityProblems", () => {
  it.each([
    ["", "ada_l", { name: "We need something to put on the cover." }],
    ["Ada", "ada_l", { name: "Full name is required to personalize your experience!" }],
    ["A B", "ada_l", { name: "Full name is required to personalize your experience!" }],
    ["Ada B", "ada_l", { name: "Full name is required to personalize your experience!" }],
    ["Ada Lovelace", "", { username: "Pick a handle." }],
    ["Ada Lovelace", "a".repeat(31), { username: "3 to 30 characters: letters, numbers, or underscores." }],
    ["Ada Lovelace", "ada-l", { username: "3 to 30 characters: letters, numbers, or underscores." }],
    ["Ada Lovelace", "ab", { username: "3 to 30 characters: letters, numbers, or underscores." }],
    ["Ada Lovelace", "a".repeat(30), {}],
    ["  Ada   Lovelace ", " @ada_l ", {}],
  ])("%j with handle %j → %j", (name, handle, problems) => {
    expect(identityProblems(name, handle)).toEqual(problems);
  });

  it("a save error that mentions taken reads as a taken handle", () => {
    expect(identitySaveError(new Error("Username already TAKEN"))).toBe("That handle is taken. Try another.");
    expect(identitySaveError(new Error("Service down"))).toBe("Service down");
    expect(identitySaveError(undefined)).toBe("That didn't save - try again in a moment.");
  });
});

describe("asksForCall", () => {
  it.each([
    ["ok.", true],
    ["OK", true],
    ["Yes please!", true],
    ["I’d rather talk", true],
    ["honestly id prefer to speak", true],
    ["could you just call me", true],
    ["let's just talk about it", true],
    ["sure?", true],
    ["I build furniture and want to learn to weld properly this year at home", false],
    ["I want to call me mum more often and learn her recipes this year", false],
    ["okay so I teach piano", false],
    ["", false],
  ])("%j → %s", (text, call) => {
    expect(asksForCall(text)).toBe(call);
  });
});

describe("plan rules", () => {
  it.each([
    ["3 months", 12],
    ["2 weeks", 2],
    ["a few weeks", 1],
    ["6 months", 12],
    ["1 month", 4],
    [undefined, 1],
  ])("a span of %j gives a %d-week grid", (span, weeks) => {
    expect(gridWeeks(span)).toBe(weeks);
  });

  it("scheduling 3 of 5 says so; none created says nothing was added", () => {
    expect(scheduleOutcome(3, 2)).toEqual({
      kind: "partial",
      text: "Only 3 of 5 sessions could be added - try again to book the rest.",
    });
    expect(scheduleOutcome(0, 4).kind).toBe("none");
    expect(scheduleOutcome(4, 0)).toEqual({ kind: "booked", created: 4 });
  });

  it("two steps added in one millisecond get distinct ids", () => {
    const now = 1_750_000_000_000;
    const a = pendingStepId(now);
    const b = pendingStepId(now);
    expect(a).toBe(`pending_${now}`);
    expect(b).not.toBe(a);
  });
});

describe("ensureOnboarding", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });
  afterEach(() => vi.unstubAllGlobals());

  async function withService(sessions: Record<string, { stage: string }>) {
    const calls: string[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) => {
        const path = new URL(url, "http://x").pathname;
        calls.push(`${init?.method ?? "GET"} ${path}`);
        if (init?.method === "POST" && path === "/api/onboarding/sessions")
          return new Response(JSON.stringify({ session_id: "new-1", stage: "landing", messages: [] }), { status: 200 });
        const id = path.split("/").pop()!;
        const found = sessions[id];
        return found
          ? new Response(JSON.stringify({ session_id: id, ...found }), { status: 200 })
          : new Response(JSON.stringify({ detail: "gone" }), { status: 404 });
      }),
    );
    const client = await import("./client");
    return { client, calls };
  }

  it.each([
    ["a live stored session is reused", { s1: { stage: "chat" } }, "s1", ["GET /api/onboarding/sessions/s1"]],
    [
      "a claimed stored session is replaced",
      { s1: { stage: "claimed" } },
      "new-1",
      ["GET /api/onboarding/sessions/s1", "POST /api/onboarding/sessions"],
    ],
    [
      "a stored session that is gone is replaced",
      {},
      "new-1",
      ["GET /api/onboarding/sessions/s1", "POST /api/onboarding/sessions"],
    ],
  ])("%s", async (_name, sessions, expected, requests) => {
    localStorage.setItem("orrivale.onboarding.sessionId", "s1");
    const { client, calls } = await withService(sessions);
    expect(await client.ensureOnboarding()).toBe(expected);
    expect(calls).toEqual(requests);
    expect(localStorage.getItem("orrivale.onboarding.sessionId")).toBe(expected);
  });
});

describe("the arrival's reading of the path's events and steer answers", () => {
  it.each([
    [
      { type: "lp4:steer", tier: 2, status: "working" },
      { reworking: true, reload: false },
    ],
    [{ type: "lp4:steer", tier: 1, status: "working" }, { reload: false }],
    [
      { type: "lp4:steer", tier: 2, status: "failed" },
      { reworking: false, say: "That reshape didn't take - tell me again?", reload: false },
    ],
    [
      { type: "lp4:steer", tier: 2, status: "failed", reason: " Too vague " },
      { reworking: false, say: "Too vague", reload: false },
    ],
    [
      { type: "lp4:steer", tier: 2, status: "adapted", reason: "Merged two steps" },
      { say: "Merged two steps", reload: false },
    ],
    [{ type: "lp4:steer", tier: 2, status: "adapted" }, { reload: false }],
    [{ type: "lp4:path_version" }, { reworking: false, reload: true }],
    [{ type: "lp4:batch" }, { reworking: false, reload: true }],
    [{ type: "lp4:outline" }, { reworking: false, reload: true }],
    [{ type: "lp4:status" }, { reload: true }],
    [{ type: "lp4:claim" }, { reload: true }],
    [{ type: "lp4:title" }, { reload: false }],
  ])("%j → %j", (event, effect) => {
    expect(arrivalOnEvent(event)).toEqual(effect);
  });

  it.each([
    [
      { reason: "Shortened it", tier: 2, status: "working" },
      { say: "Shortened it", reworking: true },
    ],
    [
      { reason: "", tier: 2, status: "working" },
      { say: "On it - I'm folding that into the plan.", reworking: true },
    ],
    [
      { reason: "Not now", tier: 2, status: "declined" },
      { say: "Not now", reworking: false },
    ],
    [
      { tier: 1, status: "applied" },
      { say: "On it - I'm folding that into the plan.", reworking: false },
    ],
  ])("a steer answered %j → %j", (answer, outcome) => {
    expect(arrivalOnSteer(answer)).toEqual(outcome);
  });

  it("links others to the path on the public origin, the id encoded", () => {
    expect(learnTogetherLink("https://orrivale.example/", "lp 1/2")).toBe(
      "https://orrivale.example/join?path=lp%201%2F2",
    );
  });
});

describe("the calendar card's words", () => {
  const tail = (title: string) =>
    ` Here is where that fits around what you already have on, ending before 10pm. Everything goes in as “${title}”.`;
  it.each([
    [
      { per_week: 1, minutes: 60, weeks: 1, title: "Weld" },
      `Once a week, 1 hour at a time, for a week.${tail("Weld")}`,
    ],
    [
      { per_week: 3, minutes: 120, weeks: 12 },
      `3 times a week, 2 hours at a time, for 12 weeks.${tail("Work on your orrivale")}`,
    ],
    [
      { per_week: 2, minutes: 90, weeks: 4, title: "" },
      `2 times a week, 90 minutes at a time, for 4 weeks.${tail("Work on your orrivale")}`,
    ],
  ])("preview %j", (preview, sentence) => {
    expect(previewSentence(preview)).toBe(sentence);
  });

  it.each([
    [1, "30 minutes marked."],
    [2, "1 hour marked."],
    [3, "1 hour 30 minutes marked."],
    [4, "2 hours marked."],
  ])("%i slots → %s", (slots, text) => {
    expect(markedDuration(slots)).toBe(text);
  });

  it.each([
    ["", false, null],
    ["", true, "That doesn't look like an email address."],
    ["ada at home", false, "That doesn't look like an email address."],
    ["ada@home", false, "That doesn't look like an email address."],
    [" ada@example.test ", true, null],
  ])("e-mail %j (required %s) → %j", (email, required, problem) => {
    expect(emailProblem(email, required)).toBe(problem);
  });
});

describe("the availability grid's slots", () => {
  // A week that crosses a month and a year: keys stay local and zero-padded.
  const days = weekDays(new Date(2026, 11, 29, 15, 40), 0);

  it("keys a slot by its local date and half hour", () => {
    expect([slotKey(days[0]!, 0), slotKey(days[3]!, 1), slotKey(days[6]!, 25)]).toEqual([
      "2026-12-29T09:00",
      "2027-01-01T09:30",
      "2027-01-04T21:30",
    ]);
    expect(slotKey(weekDays(new Date(2026, 11, 29), 1)[0]!, 2)).toBe("2027-01-05T10:00");
  });

  it("fills the dragged rectangle from an empty slot and clears it from a filled one", () => {
    const filled = dragSelection(new Set(), days, { day: 1, row: 1 }, { day: 0, row: 0 });
    expect([...filled].sort()).toEqual([
      "2026-12-29T09:00",
      "2026-12-29T09:30",
      "2026-12-30T09:00",
      "2026-12-30T09:30",
    ]);
    const cleared = dragSelection(filled, days, { day: 1, row: 0 }, { day: 2, row: 1 });
    expect([...cleared].sort()).toEqual(["2026-12-29T09:00", "2026-12-29T09:30"]);
  });
});

describe("the invited member's steps", () => {
  it.each([
    [
      { display_name: "Ada L", google_name: "Ada Lovelace", username: "ada" },
      { name: "Ada L", username: "ada" },
    ],
    [
      { display_name: " ", google_name: "Ada Lovelace", x_name: "Ada X", x_username: "@ada_x" },
      { name: "Ada Lovelace", username: "ada_x" },
    ],
    [
      { x_name: "Ada X", x_username: "ada-x" },
      { name: "Ada X", username: "" },
    ],
    [null, { name: "", username: "" }],
  ])("profile %j starts the name step at %j", (profile, identity) => {
    expect(memberIdentity(profile)).toEqual(identity);
  });

  it("keeps the filled link fields in order with one empty field after them", () => {
    expect(linkFields(["a", "", " ", "b", ""])).toEqual(["a", "b", ""]);
    expect(linkFields([""])).toEqual([""]);
    expect(filledLinks([" a ", "", "b"])).toEqual(["a", "b"]);
  });
});
