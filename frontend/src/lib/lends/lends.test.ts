import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  draftOf,
  endOfLocalDay,
  END_FROM_TODAY,
  KEEP_ONE_ACTION,
  KEEP_ONE_PLACE,
  ONLY_NARROWER,
  PICK_END_DAY,
  planLendEdit,
  scopeLines,
  untilLine,
  type LendDraft,
  type OwnLend,
} from "./narrowing";
import { readOwnLend } from "./client";

// A zone with summer time, so the offset of the chosen day is the one written.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "America/Toronto";
});
afterAll(() => {
  process.env.TZ = zone;
});

const lend: OwnLend = {
  community_id: "g1",
  app: "gcal",
  app_name: "Google Calendar",
  tools: ["list_events", "create_event"],
  places: [
    { id: "work", label: "Work calendar" },
    { id: "home", label: "Home" },
  ],
  inputs: { calendar_id: ["work", "home"] },
  for_whom: "group",
  until: "2026-06-30T23:59:59-04:00",
  jobs: [{ id: "j1" }, { id: "j2" }],
};
const now = new Date(2026, 2, 10, 15, 0, 0); // 10 March, local

const edit = (change: Partial<LendDraft>) => planLendEdit(lend, { ...draftOf(lend), ...change }, now);

describe("narrowing a lend", () => {
  it.each<[string, Partial<LendDraft>, string]>([
    ["no actions", { tools: [] }, KEEP_ONE_ACTION],
    ["no places", { places: [] }, KEEP_ONE_PLACE],
    ["no values of an input", { inputs: { calendar_id: [] } }, "Keep at least one calendar id."],
    ["an end asked for but not picked", { untilDay: "" }, PICK_END_DAY],
    ["an end in the past", { untilDay: "2026-03-09" }, END_FROM_TODAY],
    ["a tool it never had", { tools: ["list_events", "delete_event"] }, ONLY_NARROWER],
    ["a place it never had", { places: ["work", "office"] }, ONLY_NARROWER],
    ["an input value it never had", { inputs: { calendar_id: ["work", "shared"] } }, ONLY_NARROWER],
  ])("refuses %s", (_name, change, reason) => {
    expect(edit(change)).toEqual({ kind: "refused", reason });
  });

  it("refuses widening a lender-only lend back to the group", () => {
    const mine: OwnLend = { ...lend, for_whom: "lender" };
    expect(planLendEdit(mine, { ...draftOf(mine), forWhom: "group" }, now)).toEqual({
      kind: "refused",
      reason: ONLY_NARROWER,
    });
  });

  it("sends only the keys that changed", () => {
    expect(edit({})).toEqual({ kind: "none" });
    expect(edit({ tools: ["create_event"] })).toEqual({ kind: "patch", patch: { tools: ["create_event"] } });
    expect(edit({ places: ["home"], forWhom: "lender", dropJobs: ["j2"] })).toEqual({
      kind: "patch",
      patch: { places: ["home"], for_whom: "lender", drop_jobs: ["j2"] },
    });
    // The same set in another order is no change.
    expect(edit({ tools: ["create_event", "list_events"], inputs: { calendar_id: ["home", "work"] } })).toEqual({
      kind: "none",
    });
  });

  it("sends an end as that local day at 23:59:59 with the day's own offset, only when earlier", () => {
    // Today is allowed; in this zone summer time began on March 8, so January has another offset.
    expect(edit({ untilDay: "2026-03-10" })).toEqual({
      kind: "patch",
      patch: { until: "2026-03-10T23:59:59-04:00" },
    });
    expect(edit({ untilDay: "2026-03-07" })).toEqual({ kind: "refused", reason: END_FROM_TODAY });
    expect(endOfLocalDay("2026-01-15")).toBe("2026-01-15T23:59:59-05:00");
    // Later than the current end would widen it: nothing is sent for it.
    expect(edit({ untilDay: "2026-08-01" })).toEqual({ kind: "none" });
    // A lend with no end takes any day from today on.
    const open: OwnLend = { ...lend, until: null };
    expect(planLendEdit(open, { ...draftOf(open), untilDay: "2027-01-01" }, now)).toEqual({
      kind: "patch",
      patch: { until: "2027-01-01T23:59:59-05:00" },
    });
  });

  it("takes the lend back when every job is dropped", () => {
    expect(edit({ dropJobs: ["j1", "j2"] })).toEqual({ kind: "take-back" });
    // Even alongside a refusal elsewhere: nothing is left to narrow.
    expect(edit({ dropJobs: ["j2", "j1"], tools: [] })).toEqual({ kind: "take-back" });
  });
});

describe("lend lines", () => {
  it("names the places and inputs, else anywhere, and the end", () => {
    expect(scopeLines(lend)).toEqual(["Only in Work calendar", "Only in Home", "Only calendar id: work, home"]);
    expect(scopeLines({ ...lend, places: [], inputs: {} })).toEqual(["Anywhere in your account"]);
    expect(untilLine(lend.until, now)).toBe("Until Jun 30");
    expect(untilLine("2027-01-02T23:59:59-05:00", now)).toBe("Until Jan 2, 2027");
    expect(untilLine(null, now)).toBeNull();
  });

  it("reads the service's record and refuses a broken one clearly", () => {
    expect(readOwnLend({ community_id: "g1", app: "x", tools: ["a"] })).toMatchObject({
      places: [],
      inputs: {},
      for_whom: "group",
      until: null,
      jobs: [],
    });
    expect(() => readOwnLend({ community_id: "g1", app: "x", tools: "a" })).toThrow("Lend: tools is not a list");
  });
});
