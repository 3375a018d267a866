import { describe, expect, it } from "vitest";
import { inBatches, mergeAddAnswers } from "./batches";
import { allowedBuckets, defaultCustomBucket, rangeDays } from "./cost-buckets";
import { csvCell, toCsv } from "./csv";
import { evidenceLines, strengthDots } from "./profile";
import { expiryDays, parseRecipients, reusableWindowOk } from "./invite-rules";
import { outputScaleNote } from "./llm-routes";
import { readToken, readUserRow, readUsers, type UserRow } from "./records";
import { accountsHeader, matchesUserFilter, userActions, userHandle, userName, userStatus } from "./users";

const row = (fields: Partial<UserRow> & { user_id: string }): UserRow => readUserRow(fields)!;
const NOW = Date.parse("2026-12-20T12:00:00Z");

describe("user rows read from the service", () => {
  it("drops rows without an id and reads wrong-typed fields as absent", () => {
    const rows = readUsers({
      users: [
        { user_id: "u1", display_name: 7, is_admin: "yes", path_count: "3", email: "a@x.org" },
        { display_name: "no id" },
        null,
        { user_id: "" },
      ],
    });
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({
      user_id: "u1",
      display_name: null,
      is_admin: false,
      path_count: 0,
      email: "a@x.org",
    });
  });

  it.each([[{}], [{ users: {} }], [[]], [null]])("an answer without a users list is an error: %j", (answer) => {
    expect(() => readUsers(answer)).toThrow("The service's answer holds no users list");
  });

  it.each([[{}], [{ token: "" }], [{ token: 5 }], [undefined]])(
    "an answer without a token is an error: %j",
    (answer) => {
      expect(() => readToken(answer)).toThrow("The service answered no session token");
    },
  );
});

describe("how an account shows", () => {
  it.each([
    ["the display name first", { display_name: "Ada", google_name: "G", email: "e@x" }, "Ada"],
    ["then the Google name", { google_name: "G", x_name: "X", email: "e@x" }, "G"],
    ["then the X name", { x_name: "X", email: "e@x" }, "X"],
    ["then the e-mail", { email: "e@x" }, "e@x"],
    ["else the id", {}, "u9"],
  ])("name: %s", (_, fields, expected) => {
    expect(userName(row({ user_id: "u9", ...fields }))).toBe(expected);
  });

  it.each([
    [{ username: "ada", x_username: "adax" }, "@ada"],
    [{ x_username: "adax" }, "@adax (x)"],
    [{}, ""],
  ])("handle of %j is %j", (fields, expected) => {
    expect(userHandle(row({ user_id: "u1", ...fields }))).toBe(expected);
  });

  it.each([
    ["an admin", { is_admin: true }, "admin"],
    ["an ordinary account", {}, "active"],
    ["archived 12 days ago", { archived_at: "2026-12-08T11:00:00Z" }, "archived 12d"],
    [
      "archived and deletable",
      { archived_at: "2026-11-20T12:00:00Z", deletion_eligible: true },
      "archived 30d, deletable",
    ],
  ])("status of %s", (_, fields, expected) => {
    expect(userStatus(row({ user_id: "u1", ...fields }), NOW)).toBe(expected);
  });

  it("the header counts accounts and archived ones", () => {
    expect(accountsHeader([row({ user_id: "a" }), row({ user_id: "b", archived_at: "2026-12-01T00:00:00Z" })])).toBe(
      "2 accounts, 1 archived",
    );
  });
});

describe("the account filter", () => {
  const ada = row({
    user_id: "id-77",
    display_name: "Ada",
    email: "ada@x.org",
    x_username: "LovelaceX",
    archived_at: null,
  });
  const bo = row({ user_id: "id-88", google_name: "Bo", archived_at: "2026-12-01T00:00:00Z" });
  it.each([
    ["", false, ["id-77", "id-88"]],
    ["  LOVELACE ", false, ["id-77"]],
    ["id-8", false, ["id-88"]],
    ["x.org", false, ["id-77"]],
    ["", true, ["id-88"]],
    ["ada", true, []],
  ])("%j (archived only %s)", (query, archivedOnly, ids) => {
    expect([ada, bo].filter((r) => matchesUserFilter(r, query, archivedOnly)).map((r) => r.user_id)).toEqual(ids);
  });
});

describe("the actions an account offers", () => {
  it.each([
    [
      "oneself, an admin",
      { user_id: "me", is_admin: true },
      { impersonate: false, archive: false, restore: false, delete: false },
    ],
    [
      "another admin",
      { user_id: "a2", is_admin: true },
      { impersonate: true, archive: false, restore: false, delete: false },
    ],
    ["an ordinary account", { user_id: "u1" }, { impersonate: true, archive: true, restore: false, delete: false }],
    [
      "an archived, deletable account",
      { user_id: "u2", archived_at: "2026-11-01T00:00:00Z", deletion_eligible: true },
      { impersonate: false, archive: false, restore: true, delete: true },
    ],
  ])("%s", (_, fields, expected) => {
    expect(userActions(row(fields), "me")).toEqual(expected);
  });
});

describe("adding accounts to a group in batches", () => {
  it("1,200 ids go in three batches of at most 500, in order", () => {
    const ids = Array.from({ length: 1200 }, (_, i) => `u${i}`);
    const batches = inBatches(ids);
    expect(batches.map((b) => b.length)).toEqual([500, 500, 200]);
    expect(batches.flat()).toEqual(ids);
  });

  it("answers merge: counts add up, failures are kept, a broken answer adds nothing", () => {
    expect(
      mergeAddAnswers([
        { added: 480, already_members: 20, failed: [] },
        { added: 499, already_members: 0, failed: [{ user_id: "u7", reason: "archived" }] },
        undefined,
        { added: "many", already_members: 3, failed: ["gone"] },
      ]),
    ).toEqual({ added: 979, already_members: 23, failed: [{ user_id: "u7", reason: "archived" }, { reason: "gone" }] });
  });
});

describe("CSV cells", () => {
  it.each([
    ["plain text", "gpt chat", "gpt chat"],
    ["a comma", "chat, long", '"chat, long"'],
    ["a double quote", 'say "hi"', '"say ""hi"""'],
    ["a line feed", "a\nb", '"a\nb"'],
    ["a carriage return", "a\rb", '"a\rb"'],
    ["a formula", "=HYPERLINK(1)", "'=HYPERLINK(1)"],
    ["a plus", "+1", "'+1"],
    ["a minus", "-2+3", "'-2+3"],
    ["an at sign with a comma", "@SUM(1,2)", `"'@SUM(1,2)"`],
    ["a negative number stays a number", -1.5, "-1.5"],
    ["nothing", null, ""],
    ["a number that is not finite", Number.NaN, ""],
  ])("%s", (_, value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });

  it("rows end in CRLF", () => {
    expect(
      toCsv([
        ["label", "cost_usd"],
        ["a,b", 0.25],
      ]),
    ).toBe('label,cost_usd\r\n"a,b",0.25\r\n');
  });
});

describe("invite composer input", () => {
  it.each([
    ["brackets, commas and semicolons, one address twice", "a@x.org, <a@x.org>; (b@y.org)", ["a@x.org", "b@y.org"]],
    ["white space and lines", "  c@z.io\n\td@z.io  ", ["c@z.io", "d@z.io"]],
    ["entries without @ are dropped", "hello, <>, ;; e@f.g", ["e@f.g"]],
    ["nothing", "", []],
  ])("recipients: %s", (_, input, expected) => {
    expect(parseRecipients(input)).toEqual(expected);
  });

  it.each([
    ["500", 90],
    ["", 7],
    ["  ", 7],
    ["soon", 7],
    ["0", 1],
    ["-4", 1],
    ["30", 30],
    ["2.6", 3],
  ])("expiry %j is sent as %i days", (input, days) => {
    expect(expiryDays(input)).toBe(days);
  });

  it.each([
    ["today only", "2026-12-20", "2026-12-20", true],
    ["ended yesterday", "2026-12-19", "2026-12-19", false],
    ["started earlier, ends today", "2026-12-01", "2026-12-20", true],
    ["ends before it starts", "2026-12-22", "2026-12-21", false],
    ["a date that is not a date", "2026-12-20", "", false],
  ])("reusable window: %s", (_, from, to, ok) => {
    expect(reusableWindowOk(from, to, "2026-12-20")).toBe(ok);
  });
});

describe("cost explorer buckets", () => {
  it.each([
    ["day", 1, ["hour"]],
    ["week", 7, ["day", "hour"]],
    ["month", 31, ["day", "week"]],
    ["year", 365, ["month", "week"]],
    ["custom", 14, ["hour", "day", "week", "month"]],
    ["custom", 15, ["day", "week", "month"]],
  ] as const)("%s over %i days offers %j", (period, days, buckets) => {
    expect(allowedBuckets(period, days)).toEqual(buckets);
  });

  it.each([
    [2, "hour"],
    [3, "day"],
    [62, "day"],
    [63, "week"],
    [183, "week"],
    [184, "month"],
  ])("a custom range of %i days starts with %s buckets", (days, bucket) => {
    expect(defaultCustomBucket(days)).toBe(bucket);
  });

  it.each([
    ["2026-12-01", "2026-12-15", 15],
    ["2026-03-28", "2026-03-30", 3],
    ["2026-12-02", "2026-12-01", 0],
    ["x", "2026-12-01", 0],
  ])("%s to %s is %i days", (start, end, days) => {
    expect(rangeDays(start, end)).toBe(days);
  });
});

describe("the learning dashboard's strengths and evidence", () => {
  it.each([
    [0.62, 3],
    [1, 5],
    [0, 0],
    [4, 4],
    [9, 5],
    [-1, null],
    ["high", null],
  ] as const)("strength %j → %j dots", (value, dots) => {
    expect(strengthDots(value)).toBe(dots);
  });

  it("keeps three evidence lines, from texts or excerpts, and cuts each with an ellipsis", () => {
    const long = "x".repeat(120);
    expect(evidenceLines(["  one\n two ", { excerpt: long }, { quote: "three" }, "four"], 3, 110)).toEqual([
      "one two",
      `${"x".repeat(109)}…`,
      "three",
    ]);
    expect(evidenceLines("only", 3, 110)).toEqual(["only"]);
    expect(evidenceLines([{}, 7, null], 3, 110)).toEqual([]);
  });
});

describe("the comparison's output-scale note", () => {
  const models = {
    kinds: {},
    prices: {},
    capability: {},
    outputScale: { "gpt-l": { high: 1.4, medium: 1.04, low: 0.95, minimal: 0.5 } },
  };
  it.each([
    ["gpt-l", "high", "Output scale at high effort: ×1.40"],
    ["gpt-l", "medium", null],
    // Exactly 0.05 off is worth saying.
    ["gpt-l", "low", "Output scale at low effort: ×0.95"],
    ["gpt-l", "minimal", "Output scale at minimal effort: ×0.50"],
    ["gpt-l", "none", null],
    ["gpt-s", "high", null],
  ] as const)("%s at %s → %s", (model, effort, note) => {
    expect(outputScaleNote(models, model, effort)).toBe(note);
  });
});
