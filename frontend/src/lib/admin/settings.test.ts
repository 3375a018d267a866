import { describe, expect, it } from "vitest";
import { parseFieldValue, readSettings, settingBadges, settingDetails, type AdminSetting } from "./settings";

const one = (fields: Record<string, unknown>): AdminSetting =>
  readSettings({ settings: [{ key: "k", ...fields }] }).settings[0]!;
const day = () => "Dec 1, 2026";

describe("a setting's typed value", () => {
  it.each([
    [{ kind: "integer", minimum: 1, maximum: 10 }, "7", { value: 7 }],
    [{ kind: "integer", minimum: 1, maximum: 10 }, "7.5", { error: "Enter a whole number" }],
    [{ kind: "integer", minimum: 1, maximum: 10 }, "11", { error: "At most 10" }],
    [{ kind: "integer", minimum: 1 }, "0", { error: "At least 1" }],
    [{ kind: "number" }, "Infinity", { error: "Enter a number" }],
    [{ kind: "number" }, " ", { error: "Enter a number" }],
    [{ kind: "seconds" }, "0.25", { value: 0.25 }],
    [{ kind: "list" }, "a, b\n\n c ,", { value: ["a", "b", "c"] }],
    [{ kind: "text" }, " as typed ", { value: " as typed " }],
  ])("%j with %j", (fields, text, expected) => {
    expect(parseFieldValue(one(fields), text)).toEqual(expected);
  });
});

describe("a setting's details and badges", () => {
  it.each([
    [{ kind: "switch", default: true }, ["Default: on"]],
    [{ kind: "list", default: [], unit: "domains" }, ["Default: none", "Takes: domains"]],
    [{ kind: "list", default: ["a", "b"] }, ["Default: a, b"]],
    [{ kind: "text", default: "" }, ["Default: empty"]],
    [{ kind: "integer", default: 5, maximum: 9, unit: "s" }, ["Default: 5 s", "Range: up to 9 s"]],
    [{ kind: "number", default: 5, minimum: 2 }, ["Default: 5", "Range: 2 or more"]],
    [
      {
        kind: "switch",
        default: false,
        requires: [{ key: "x", title: "X feature" }],
        stored: { value: true, version: 2, updated_at: "2026-12-01T00:00:00Z", updated_by: "a1" },
      },
      ["Default: off", "Needs: X feature", "Set by an admin on Dec 1, 2026"],
    ],
    [
      { kind: "switch", default: false, stored: { value: true, version: 1, updated_by: "environment" } },
      ["Default: off", "Adopted from the environment"],
    ],
  ])("%j", (fields, expected) => {
    expect(settingDetails(one(fields), day)).toEqual(expected);
  });

  it("a switch that is on but blocked waits on its blockers, and a value off its default is changed", () => {
    const s = one({
      kind: "switch",
      default: false,
      value: true,
      blocked_by: [
        { key: "b", title: "Mail" },
        { key: "c", title: "Billing" },
      ],
    });
    expect(settingBadges(s)).toEqual(["Waiting on Mail, Billing", "Changed"]);
    expect(settingBadges(one({ kind: "list", default: ["a"], value: ["a"] }))).toEqual([]);
  });
});
