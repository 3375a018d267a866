import { describe, expect, it } from "vitest";
import { matchScore, switcherRows, type SwitchTarget } from "./quick-switch";

const t = (key: string, label: string, fields: Partial<SwitchTarget> = {}): SwitchTarget => ({
  key,
  kind: "chat",
  label,
  href: `/x/${key}`,
  ...fields,
});

describe("matchScore", () => {
  const channel = t("c", "general", { kind: "channel", context: "Tango" });
  it.each([
    [t("a", "Tango"), "tango", 0],
    [t("a", "Tango club"), "tan", 1],
    [t("a", "Sailing the coast"), "coast sail", 2],
    [channel, "ta ge", 3],
    [channel, "ang ner", 4],
    [channel, "zzz", null],
    [channel, "  ", null],
    [t("a", "Tango"), "tango!", 2],
  ])("%o against %j scores %s", (target, query, score) => {
    expect(matchScore(target, query)).toBe(score);
  });
});

describe("switcherRows", () => {
  it("orders by score, then unread, then recent activity", () => {
    const targets = [
      t("late", "Tango notes", { activeAt: 5 }),
      t("unread", "Tango plans", { unread: 2, activeAt: 1 }),
      t("exact", "tango", { activeAt: 0 }),
      t("ctx", "general", { kind: "channel", context: "Tango", activeAt: 9 }),
      t("none", "Other"),
    ];
    expect(switcherRows(targets, "tango").map((r) => r.key)).toEqual(["exact", "unread", "late", "ctx"]);
  });

  it("without a query shows actions first and only unread channels", () => {
    const targets = [
      t("chat", "Chat", { activeAt: 3 }),
      t("quiet", "general", { kind: "channel" }),
      t("busy", "random", { kind: "channel", unread: 1 }),
      t("act", "New chat with Pelloch", { kind: "action" }),
      t("dm", "Bo", { kind: "dm", activeAt: 7 }),
    ];
    expect(switcherRows(targets, "").map((r) => r.key)).toEqual(["act", "busy", "dm", "chat"]);
  });
});
