import { describe, expect, it } from "vitest";
import { newMessageRows, type NewMessageRow } from "./new-message";

const bo = { id: "u-bo", username: "bo", display_name: "Bo Lindqvist" };
const cy = { id: "u-cy", username: "cyrus", display_name: "Cy" };
const me = { id: "u-me", username: "me", display_name: "Me" };
const many = Array.from({ length: 10 }, (_, i) => ({ id: `u-${i}`, username: `bob${i}`, display_name: `Bob ${i}` }));

const labels = (rows: NewMessageRow[]) =>
  rows.map((r) => (r.kind === "handle" ? `@${r.handle}?` : r.kind === "assistant" ? "assistant" : r.person.id));

describe("New message rows", () => {
  it.each([
    {
      name: "empty query: the assistant, then the members, never the viewer",
      query: "",
      members: [me, bo, cy],
      found: [],
      rows: ["assistant", "u-bo", "u-cy"],
    },
    {
      name: "members filtered by name or handle, case-insensitively; a found person after them, once",
      query: "BO",
      members: [bo, cy],
      found: [bo, { id: "u-bob", username: "bobby" }],
      rows: ["u-bo", "u-bob"],
    },
    {
      name: "a handle nobody has exactly gets its own row",
      query: "@cy",
      members: [bo, cy],
      found: [],
      rows: ["u-cy", "@cy?"],
    },
    {
      name: "the assistant's handle matches the assistant entry, so no handle row",
      query: "@pelloch",
      members: [],
      found: [],
      rows: ["assistant"],
    },
    {
      name: "at most eight rows, the handle row taking the last place",
      query: "bob",
      members: many,
      found: [],
      rows: [...many.slice(0, 7).map((m) => m.id), "@bob?"],
    },
  ])("$name", ({ query, members, found, rows }) => {
    expect(labels(newMessageRows({ query, viewerId: "u-me", offerAssistant: true, members, found }))).toEqual(rows);
  });

  it("leaves the assistant out when the host does not offer it", () => {
    const rows = newMessageRows({ query: "", viewerId: null, offerAssistant: false, members: [bo], found: [] });
    expect(labels(rows)).toEqual(["u-bo"]);
  });
});
