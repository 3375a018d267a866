import { describe, expect, it } from "vitest";
import { cardThings, initialPicks, samePicks, tickThing, togglePick, untickThing, type ShelfBook } from "./card-things";

const project = (id: string, fields: Record<string, unknown> = {}) => ({ id, title: `Project ${id}`, ...fields });
const ticked = (card: Record<string, unknown>, books: ShelfBook[] = []) =>
  cardThings(card, books)
    .filter((t) => t.ticked)
    .map((t) => t.key);

describe("what the card shows", () => {
  const five = { building: ["a", "b", "c", "d", "e"].map((id) => project(id)), built: [project("z", { url: "/x" })] };

  it("ticks the first four shown in each group and labels where each came from", () => {
    const things = cardThings(five, []);
    expect(ticked(five)).toEqual(["a", "b", "c", "d", "z"]);
    expect(things.find((t) => t.key === "a")?.source).toBe("your AI");
    expect(things.find((t) => t.key === "z")?.source).toBe("Orrivale");
  });

  it("refuses a fifth tick; unticking one frees the place for the next", () => {
    const thing = (card: Record<string, unknown>, key: string) => cardThings(card, []).find((t) => t.key === key)!;
    expect(tickThing(five, thing(five, "e"))).toBeNull();
    const freed = untickThing(five, thing(five, "b"));
    expect(ticked(freed)).toEqual(["a", "c", "d", "e", "z"]);
    expect(tickThing(freed, thing(freed, "b"))).toBeNull();
    const fewer = untickThing(freed, thing(freed, "e"));
    expect(ticked(tickThing(fewer, thing(fewer, "b"))!)).toEqual(["a", "b", "c", "d", "z"]);
  });

  it("offers pursuits and paths whose titles are not listed, unticked, and appends a ticked one to its group", () => {
    const books: ShelfBook[] = [
      { kind: "pursuit", id: "p1", title: "PROJECT A", completed: false },
      { kind: "path", id: "l1", title: "Welding basics", completed: true },
    ];
    const card = { building: [project("a")], built: [] };
    const offered = cardThings(card, books).filter((t) => t.source === "shelf");
    expect(offered.map((t) => [t.title, t.group, t.ticked])).toEqual([["Welding basics", "built", false]]);
    const next = tickThing(card, offered[0]!)!;
    expect(next.built).toEqual([{ id: "path:l1", title: "Welding basics", url: "/learn/v4/l1" }]);
  });
});

describe("the cover's picks", () => {
  const card = {
    building: [project("a"), project("b"), project("c", { hidden: true }), project("d"), project("e"), project("f")],
    cover: { artUrl: "https://x.test/c.png", thingIds: ["d", "c", "a"] },
  };

  it.each([
    ["the current cover's things still shown", card, ["d", "a"]],
    ["else the first four shown", { building: card.building }, ["a", "b", "d", "e"]],
  ])("start from %s", (_, value, picks) => {
    expect(initialPicks(value)).toEqual(picks);
  });

  it("add up to four, and the same things in the same order cannot be drawn again", () => {
    expect(togglePick(["a", "b", "d", "e"], "f")).toEqual(["a", "b", "d", "e"]);
    expect(togglePick(["a", "b"], "a")).toEqual(["b"]);
    const drawn = { ...card, cover: { artUrl: "u", thingIds: ["d", "a"] } };
    expect(samePicks(drawn, ["d", "a"])).toBe(true);
    expect(samePicks(drawn, ["a", "d"])).toBe(false);
  });
});
