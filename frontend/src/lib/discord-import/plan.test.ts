import { describe, expect, it } from "vitest";
import { declineClaim, shouldAskToClaim } from "./claim";
import { readImport, type DiscordImport } from "./client";
import {
  categoryGroups,
  PlanQueue,
  safeGroupId,
  selectedIds,
  shouldPoll,
  startLabel,
  stepOf,
  withCategory,
  withChannel,
} from "./plan";

const item = (fields: Record<string, unknown> = {}, plan: Record<string, unknown> = {}): DiscordImport =>
  readImport({
    id: "i1",
    status: "linked",
    guild_name: "Owl Club",
    plan: {
      channels: [
        { id: "a", name: "general", category: "Text", readable: true },
        { id: "b", name: "secret", category: "Text", readable: false, selected: true },
        { id: "c", name: "art", category: "Fun", readable: true, selected: true },
        { id: "d", name: "memes", category: "Text", readable: true },
      ],
      ...plan,
    },
    ...fields,
  });

describe("the wizard's step", () => {
  it.each([
    [{ status: "linked" }, false, "tell", false],
    [{ status: "linked" }, true, "choose", false],
    [{ status: "importing" }, true, "running", true],
    [{ status: "importing", stalled: true }, true, "choose", false],
    [{ status: "failed" }, true, "choose", false],
    [{ status: "cancelled" }, false, "choose", false],
    [{ status: "done" }, false, "done", false],
  ])("%j, told %s → %s (polled: %s)", (fields, told, step, polled) => {
    const i = item(fields);
    expect(stepOf(i, told)).toBe(step);
    expect(shouldPoll(i)).toBe(polled);
  });

  it("the start button counts the chosen channels, or picks up a stopped import", () => {
    expect(startLabel(item())).toBe("Bring 1 channel over");
    expect(startLabel(item({}, { channels: [] }))).toBe("Bring 0 channels over");
    expect(startLabel(item({ status: "importing", stalled: true }))).toBe("Pick up where it stopped");
    expect(startLabel(item({ status: "failed" }))).toBe("Pick up where it stopped");
  });
});

describe("channel choices", () => {
  it("an unreadable channel is never chosen: not from the answer, not by a click, not by its category", () => {
    const plan = item().plan;
    expect(selectedIds(plan)).toEqual(["c"]);
    expect(selectedIds(withChannel(plan, "b", true))).toEqual(["c"]);
    expect(selectedIds(withCategory(plan, "Text", true))).toEqual(["a", "c", "d"]);
    expect(selectedIds(withCategory(plan, "Text", true)).includes("b")).toBe(false);
    expect(selectedIds(withChannel(withCategory(plan, "Text", true), "a", false))).toEqual(["c", "d"]);
  });

  it("groups consecutive channels of one category", () => {
    expect(categoryGroups(item().plan.channels).map((g) => [g.category, g.channels.map((c) => c.id)])).toEqual([
      ["Text", ["a", "b"]],
      ["Fun", ["c"]],
      ["Text", ["d"]],
    ]);
  });

  it.each([
    ["g-1", "g-1"],
    ["../admin", null],
    ["g1?x=1", null],
    ["", null],
    [null, null],
  ])("the return's group %j → %j", (value, id) => expect(safeGroupId(value)).toBe(id));
});

describe("the plan queue", () => {
  it("sends changes one after another and applies only the newest reply", async () => {
    const sent: string[] = [];
    const replies: Array<(i: DiscordImport) => void> = [];
    const applied: string[] = [];
    const queue = new PlanQueue(
      (change) => {
        sent.push(change.group_name!);
        return new Promise((resolve) => replies.push(resolve));
      },
      (i) => applied.push(i.plan.group_name),
      () => applied.push("failed"),
    );
    const first = queue.push({ group_name: "one" });
    const second = queue.push({ group_name: "two" });
    await Promise.resolve();
    expect(sent).toEqual(["one"]);
    replies[0]!(item({}, { group_name: "one" }));
    await first;
    await Promise.resolve();
    expect(sent).toEqual(["one", "two"]);
    replies[1]!(item({}, { group_name: "two" }));
    await second;
    expect(applied).toEqual(["two"]);
  });

  it("a failure is reported and the next change still goes", async () => {
    const outcomes: string[] = [];
    let n = 0;
    const queue = new PlanQueue(
      async (change) => {
        if (n++ === 0) throw new Error("nope");
        return item({}, { group_name: change.group_name });
      },
      (i) => outcomes.push(i.plan.group_name),
      (e) => outcomes.push(String((e as Error).message)),
    );
    await queue.push({ group_name: "one" });
    await queue.push({ group_name: "two" });
    expect(outcomes).toEqual(["nope", "two"]);
  });
});

describe("asking to claim", () => {
  const state = (from_discord: boolean) => ({
    from_discord,
    can_bring: false,
    bot_in_server: false,
    import_id: null,
    guild_name: "Owl Club",
    finished_at: null,
    claim: null,
  });
  it("asks in a group from Discord until the member says they weren't there, per member and group", () => {
    localStorage.clear();
    expect(shouldAskToClaim(state(false), "u1", "g1")).toBe(false);
    expect(shouldAskToClaim(null, "u1", "g1")).toBe(false);
    expect(shouldAskToClaim(state(true), "u1", "g1")).toBe(true);
    declineClaim("u1", "g1");
    expect(shouldAskToClaim(state(true), "u1", "g1")).toBe(false);
    expect(shouldAskToClaim(state(true), "u2", "g1")).toBe(true);
    expect(shouldAskToClaim(state(true), "u1", "g2")).toBe(true);
  });
});
