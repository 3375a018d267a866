import { describe, expect, it } from "vitest";
import {
  draftComplete,
  readSignIns,
  removeConfirmTexts,
  signInRows,
  statusLine,
  vaultTitle,
  withEntry,
  withoutHost,
  type SavedSignIn,
} from "./sign-ins";

const entry = (host: string, extra: Partial<SavedSignIn> = {}): SavedSignIn => ({
  host,
  label: host,
  login: "me@example.org",
  status: null,
  code_method: "text",
  last_used_at: null,
  last_result: null,
  ...extra,
});

describe("the rows of the list", () => {
  it("puts the suggested sites first; a saved suggested host fills its row, another host adds one", () => {
    const rows = signInRows([entry("a.example"), entry("x.com", { label: "X" })]);
    expect(rows.map((r) => [r.host, r.site, r.entry?.host ?? null])).toEqual([
      ["x.com", "x", "x.com"],
      ["linkedin.com", "linkedin", null],
      ["a.example", "web", "a.example"],
    ]);
  });

  it("keeps only the filtered host's row", () => {
    expect(signInRows([entry("a.example")], "a.example").map((r) => r.host)).toEqual(["a.example"]);
    expect(signInRows([], "linkedin.com").map((r) => r.entry)).toEqual([null]);
  });

  it("replaces the entry of a saved host and keeps the list sorted by host", () => {
    const list = [entry("b.example"), entry("d.example")];
    const saved = withEntry(list, entry("b.example", { login: "new" }));
    expect(saved.map((e) => [e.host, e.login])).toEqual([
      ["b.example", "new"],
      ["d.example", "me@example.org"],
    ]);
    expect(withEntry(list, entry("c.example")).map((e) => e.host)).toEqual(["b.example", "c.example", "d.example"]);
    expect(withoutHost(list, "b.example").map((e) => e.host)).toEqual(["d.example"]);
  });
});

describe("a row's status line", () => {
  const now = new Date(2026, 5, 10, 9, 0).getTime();
  const row = (extra: Partial<SavedSignIn> | null) => ({
    host: "linkedin.com",
    site: "linkedin" as const,
    label: "LinkedIn",
    entry: extra === null ? null : entry("linkedin.com", extra),
  });
  it.each([
    [null, "self", "I'll ask you to sign in to LinkedIn each time it's needed."],
    [{ status: "needs_attention" }, "self", "LinkedIn didn't accept this password. Update it."],
    [{}, "self", "Codes by text"],
    [{ code_method: "authenticator" }, "coach", "Makes its own codes"],
    [
      { last_used_at: new Date(2026, 5, 10, 1).toISOString(), last_result: "signed_in" },
      "self",
      "Codes by text · Signed in today",
    ],
    [
      { last_used_at: new Date(2026, 5, 9, 23).toISOString(), last_result: "signed_in" },
      "coach",
      "Stops at a texted code · Signed in yesterday",
    ],
    [
      { last_used_at: new Date(2026, 5, 6, 12).toISOString(), last_result: "signed_in" },
      "self",
      "Codes by text · Signed in 4 days ago",
    ],
    [{ last_used_at: new Date(2026, 5, 10, 1).toISOString(), last_result: "failed" }, "self", "Codes by text"],
  ] as const)("%j as %s reads %j", (extra, owner, expected) => {
    expect(statusLine(row(extra as Partial<SavedSignIn> | null), owner, now)).toBe(expected);
  });
});

describe("titles and confirmations", () => {
  it("names the owner's login", () => {
    const row = signInRows([])[0]!;
    expect(vaultTitle(row, "self")).toBe("Add your X login");
    expect(vaultTitle({ ...row, entry: entry("x.com") }, "coach")).toBe("Change Coach's X login");
    expect(vaultTitle(null, "self")).toBe("Add a website");
    expect(removeConfirmTexts("X", "coach")).toEqual({
      title: "Remove Coach's X login?",
      body: "It's deleted for good. Next time a task needs X, Coach can't sign in until someone adds it again.",
    });
  });
});

describe("records and drafts", () => {
  it("reads the answer and refuses a wrong shape", () => {
    expect(readSignIns({ available: false, entries: [] })).toEqual({ available: false, entries: [] });
    expect(
      readSignIns({ entries: [{ host: "b" }, { host: "a", code_method: "odd" }] }).entries.map((e) => [
        e.host,
        e.code_method,
      ]),
    ).toEqual([
      ["a", "text"],
      ["b", "text"],
    ]);
    expect(() => readSignIns({ entries: [{ host: 4 }] })).toThrow(/host is not a text/);
    expect(() => readSignIns({ available: "yes", entries: [] })).toThrow(/available/);
  });

  it.each([
    [{ website: " a.example ", login: "me", password: "p", code_method: "text", authenticator_key: "" }, true],
    [{ website: "a.example", login: " ", password: "p", code_method: "text", authenticator_key: "" }, false],
    [{ website: "a.example", login: "me", password: "", code_method: "text", authenticator_key: "" }, false],
    [{ website: "a.example", login: "me", password: "p", code_method: "authenticator", authenticator_key: " " }, false],
    [{ website: "a.example", login: "me", password: "p", code_method: "authenticator", authenticator_key: "K" }, true],
  ] as const)("draft %j complete: %s", (draft, complete) => {
    expect(draftComplete(draft)).toBe(complete);
  });
});
