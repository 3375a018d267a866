import { afterAll, afterEach, describe, expect, it } from "vitest";
import {
  createWarmingBudget,
  matchScore,
  registerSwitcherWarmer,
  switcherRows,
  switcherSections,
  type SwitchTarget,
} from "./quick-switch";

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

describe("switcherSections", () => {
  const group = (id: string, name: string, activeAt: number, extra: SwitchTarget[] = []) => [
    t(`group:${id}`, name, { kind: "group", groupId: id, activeAt }),
    t(`channel:${id}:chat`, "Chat", { kind: "channel", groupId: id, context: name, activeAt }),
    t(`channel:${id}:activity`, "Activity", { kind: "channel", groupId: id, context: name, activeAt }),
    ...extra,
  ];
  const targets = [
    t("action:new-chat", "New chat with Pelloch", { kind: "action" }),
    ...Array.from({ length: 7 }, (_, i) => t(`pursuit:${i}`, `Pursuit ${i}`, { kind: "pursuit", activeAt: i })),
    t("dm:1", "Bo", { kind: "dm", activeAt: 3 }),
    ...group("old", "Knitting", 1),
    ...group("new", "Tango", 9, [
      t("channel:new:c-gen", "general", { kind: "channel", groupId: "new", context: "Tango", unread: 2 }),
      t("channel:new:c-quiet", "quiet", { kind: "channel", groupId: "new", context: "Tango" }),
    ]),
  ];
  const shape = (query: string) =>
    switcherSections(targets, query).map((s) => [s.title, s.rows.map((r) => r.key)] as const);

  it("without a query: your space, messages, then groups by activity, each with its actions and five others", () => {
    expect(shape("")).toEqual([
      ["Your space", ["action:new-chat", "pursuit:6", "pursuit:5", "pursuit:4", "pursuit:3", "pursuit:2"]],
      ["Direct messages", ["dm:1"]],
      // The group's own row gives way to its Chat channel; quiet channels stay out.
      ["Tango", ["channel:new:c-gen", "channel:new:chat"]],
      ["Knitting", ["channel:old:chat"]],
    ]);
  });

  it("with a query: every match in its ranked order, split by section, without the five-row cap", () => {
    expect(shape("ta ge")).toEqual([["Tango", ["channel:new:c-gen"]]]);
    expect(shape("pursuit")).toEqual([
      ["Your space", ["pursuit:6", "pursuit:5", "pursuit:4", "pursuit:3", "pursuit:2", "pursuit:1", "pursuit:0"]],
    ]);
    expect(shape("zzz")).toEqual([]);
  });

  it("keeps a group's own row when its Chat channel is not a target", () => {
    const lone = [t("group:g", "Solo", { kind: "group", groupId: "g" })];
    expect(switcherSections(lone, "").map((s) => [s.title, s.rows.map((r) => r.key)])).toEqual([["Solo", ["group:g"]]]);
  });
});

describe("warming", () => {
  const warmed: string[] = [];
  const stop = registerSwitcherWarmer((target) => warmed.push(target.key));
  afterEach(() => {
    warmed.length = 0;
  });
  afterAll(stop);

  it("warms direct messages, group chats and text or app channels, each once and six at most", () => {
    const warm = createWarmingBudget();
    const rows = [
      t("dm:a", "A", { kind: "dm" }),
      t("dm:a", "A", { kind: "dm" }),
      t("chat:x", "A chat", { kind: "chat" }),
      t("channel:g:activity", "Activity", { kind: "channel", groupId: "g" }),
      t("channel:g:canvas", "Board", { kind: "channel", groupId: "g", channelKind: "canvas" }),
      t("channel:g:chat", "Chat", { kind: "channel", groupId: "g", channelKind: "chat" }),
      t("channel:g:c1", "one", { kind: "channel", groupId: "g", channelKind: "text" }),
      t("channel:g:c2", "two", { kind: "channel", groupId: "g", channelKind: "app" }),
      ...["b", "c", "d", "e"].map((k) => t(`dm:${k}`, k, { kind: "dm" })),
    ];
    for (const row of rows) warm(row);
    expect(warmed).toEqual(["dm:a", "channel:g:chat", "channel:g:c1", "channel:g:c2", "dm:b", "dm:c"]);
    // A new opening has a budget of its own.
    createWarmingBudget()(t("dm:e", "e", { kind: "dm" }));
    expect(warmed.at(-1)).toBe("dm:e");
  });
});
