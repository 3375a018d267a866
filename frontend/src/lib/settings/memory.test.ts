import { describe, expect, it } from "vitest";
import {
  conditionLines,
  memoryDetails,
  noticedBySection,
  OperationIds,
  type MemoryCommand,
  type MemoryItem,
} from "./memory";

const item = (fields: Partial<MemoryItem>): MemoryItem => ({
  id: "m1",
  lineage_id: "m1",
  version: 1,
  kind: "preference",
  content: "Short answers",
  ...fields,
});

describe("OperationIds", () => {
  const forget: MemoryCommand = { action: "forget", item_id: "m1", expected_version: 1 };
  const counter = () => {
    let n = 0;
    return new OperationIds(() => `op${++n}`);
  };

  it("keeps the id while the identical command is retried and hands a new one once it succeeded", () => {
    const ids = counter();
    expect(ids.idFor(forget)).toBe("op1");
    expect(ids.idFor({ ...forget })).toBe("op1");
    ids.succeeded(forget);
    expect(ids.idFor(forget)).toBe("op2");
  });

  it("gives a changed command its own id", () => {
    const ids = counter();
    ids.idFor(forget);
    expect(ids.idFor({ ...forget, expected_version: 2 })).toBe("op2");
    expect(ids.idFor(forget)).toBe("op3");
  });
});

describe("memoryDetails", () => {
  const today = new Date(2026, 5, 1);
  it.each([
    [{}, ["Everywhere"]],
    [{ applies: "path", place: "Rust basics" }, ["Only in Rust basics"]],
    [{ applies: "path" }, ["Only in one learning path"]],
    [{ applies: "conversation" }, ["Only in one conversation"]],
    [{ conditions: ["at work", " ", "on weekdays"] }, ["Everywhere", "When at work; on weekdays"]],
    [{ expires_at: "2026-09-04T12:00:00" }, ["Everywhere", "Until Sep 4"]],
    [{ expires_at: "2027-01-10T12:00:00" }, ["Everywhere", "Until Jan 10, 2027"]],
  ] as Array<[Partial<MemoryItem>, string[]]>)("%j reads %j", (fields, lines) => {
    expect(memoryDetails(item(fields), today)).toEqual(lines);
  });
});

describe("the editor's rules", () => {
  it("takes up to three non-empty Only when lines", () => {
    expect(conditionLines("a\n\n b \nc\n")).toEqual(["a", "b", "c"]);
    expect(conditionLines("a\nb\nc\nd")).toBeNull();
  });

  it("lists noticed things by section in their fixed order, unsectioned ones under how you learn", () => {
    const groups = noticedBySection([
      item({ id: "a", section: "teaching" }),
      item({ id: "b", section: "interests" }),
      item({ id: "c", section: null }),
    ]);
    expect(groups.map((g) => [g.label, g.items.map((i) => i.id)])).toEqual([
      ["Interests", ["b"]],
      ["How you learn", ["c"]],
      ["What helps you learn", ["a"]],
    ]);
  });
});
