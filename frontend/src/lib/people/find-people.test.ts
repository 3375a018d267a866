import { describe, expect, it } from "vitest";
import {
  applyMatchFrame,
  linkKind,
  linkLabel,
  nextPoll,
  normaliseLink,
  orderMatches,
  takeLinks,
  type PeopleMatch,
} from "./find-people";

describe("links", () => {
  it.each([
    ["ada.dev", "https://ada.dev"],
    ["ada.dev/notes", "https://ada.dev/notes"],
    ["http://example.org", "http://example.org"],
    ["https://localhost", null],
    ["ada", null],
    ["ada.d", null],
    ["münchen.de", "https://münchen.de"],
  ])("%s reads as %s", (typed, link) => {
    expect(normaliseLink(typed)).toBe(link);
  });

  it("keeps the first four of five pasted links, drops duplicates and hands back the rest", () => {
    const pasted = "github.com/ada, https://linkedin.com/in/ada  x.com/ada github.com/ada hello ada.dev site.org";
    expect(takeLinks([], pasted)).toEqual({
      links: ["https://github.com/ada", "https://linkedin.com/in/ada", "https://x.com/ada", "https://ada.dev"],
      rest: "hello",
    });
    expect(takeLinks(["https://a.org"], "a.org b.org").links).toEqual(["https://a.org", "https://b.org"]);
  });

  it.each([
    ["https://www.linkedin.com/in/ada/", "linkedin", "linkedin.com/in/ada"],
    ["https://gist.github.com/ada", "github", "gist.github.com/ada"],
    ["https://twitter.com/ada", "x", "twitter.com/ada"],
    ["https://notx.com/ada", "web", "notx.com/ada"],
  ])("%s is a %s link labelled %s", (link, kind, label) => {
    expect([linkKind(link), linkLabel(link)]).toEqual([kind, label]);
  });
});

describe("matches", () => {
  const match = (id: string, fields: Partial<PeopleMatch>, day = 1): PeopleMatch => ({
    id,
    status: "proposed",
    created_at: `2026-03-0${day}T00:00:00Z`,
    person: { id: `p-${id}` },
    ...fields,
  });

  it("orders them they said hi, waiting on me, waiting on them, connected, newest first, without declined ones", () => {
    const list = [
      match("connected", { status: "connected" }),
      match("mine-old", {}, 1),
      match("mine-new", {}, 3),
      match("theirs", { their_response: "accepted" }),
      match("waiting", { my_response: "accepted" }),
      match("gone", { status: "declined" }),
    ];
    expect(orderMatches(list).map((m) => m.id)).toEqual(["theirs", "mine-new", "mine-old", "waiting", "connected"]);
  });

  it("puts a pushed match first and takes a declined one out", () => {
    const list = [match("a", {}), match("b", {})];
    expect(applyMatchFrame(list, match("b", { their_response: "accepted" })).map((m) => m.id)).toEqual(["b", "a"]);
    expect(applyMatchFrame(list, match("a", { status: "declined" })).map((m) => m.id)).toEqual(["b"]);
  });
});

describe("asking again", () => {
  const ready = { card: { status: "ready" }, matches: [] };
  it.each([
    ["while the card is written", { card: { status: "seeding" }, matches: [] }, null, 0, 2_500],
    ["ready with nobody yet", ready, 0, 0, 3_000],
    ["ready with nobody, near the end", ready, 0, 117_000, 3_000],
    ["ready with nobody, past two minutes", ready, 0, 117_001, null],
    ["with matches", { card: { status: "ready" }, matches: [{ id: "m" }] }, 0, 0, null],
    ["without a card", { card: null, matches: [] }, null, 0, null],
  ] as const)("%s", (_, state, since, now, wait) => {
    expect(nextPoll(state as never, since, now)).toBe(wait);
  });
});
