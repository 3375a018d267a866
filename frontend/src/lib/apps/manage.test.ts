import { describe, expect, it } from "vitest";
import {
  codeFileList,
  codeLanguage,
  connectionAsk,
  connectionAskText,
  connectionLine,
  decisionFailure,
  mayChangeApp,
  type AppConnection,
} from "./manage";

const conn = (fields: Partial<AppConnection>): AppConnection => ({
  name: "gh",
  label: "GitHub",
  service: "GitHub",
  as: "group",
  via: "http",
  ready: false,
  yours: false,
  lent_by: null,
  asks: null,
  ...fields,
});

describe("what a connection asks of the member", () => {
  it.each<[string, Partial<AppConnection>, boolean, string | null, string]>([
    ["ready: nothing", { ready: true }, false, null, ""],
    [
      "own account",
      { as: "viewer", via: "composio" },
      false,
      "connect-account",
      "Poll reads your GitHub. Connect it to use this part.",
    ],
    [
      "own key",
      { as: "viewer" },
      false,
      "add-own-key",
      "Poll reads GitHub with your own key. Paste it to use this part.",
    ],
    [
      "group key, manager",
      {},
      true,
      "add-group-key",
      "Poll reads GitHub with a key for the group. Paste one to turn this part on.",
    ],
    ["group key, member", {}, false, "wait-for-owner", "Poll waits for an owner to add the group's GitHub key."],
    [
      "lent, unavailable",
      { as: "lent", lent_by: { id: "u2", name: "Bo" } },
      false,
      "wait-for-lend",
      "The GitHub lent to Poll isn't available right now.",
    ],
    [
      "asked of another",
      { as: "lent", asks: "u2" },
      false,
      "wait-for-lender",
      "Poll waits for Bo to lend their GitHub.",
    ],
    [
      "asked of me",
      { as: "lent", asks: "u1" },
      false,
      "lend",
      "Poll needs your GitHub. Lend it, on your terms, and the group can use it here.",
    ],
    [
      "nobody asked",
      { as: "lent" },
      false,
      "lend",
      "Poll needs someone's GitHub. Lend yours, on your terms, and the group can use it here.",
    ],
    [
      "no account to lend",
      { as: "lent", via: "composio", accounts: [] },
      false,
      "connect-to-lend",
      "Poll needs someone's GitHub. Connect yours to lend it here.",
    ],
    [
      "asked of me, no account",
      { as: "lent", via: "composio", asks: "u1" },
      false,
      "connect-to-lend",
      "Poll needs your GitHub. Connect it, then lend it here.",
    ],
  ])("%s", (_, fields, manages, ask, text) => {
    const c = conn(fields);
    const got = connectionAsk(c, "u1", manages);
    expect(got).toBe(ask);
    if (got) expect(connectionAskText(got, "Poll", c, "u1", "Bo")).toBe(text);
  });

  it.each<[Partial<AppConnection>, string]>([
    [{ as: "viewer", ready: true }, "Reads as you"],
    [{ as: "viewer" }, "Reads as whoever looks; not connected for you"],
    [{ ready: true }, "Uses the group's key"],
    [{}, "Needs the group's key"],
    [{ as: "lent", yours: true, ready: true }, "You lent yours"],
    [{ as: "lent", ready: true, lent_by: { id: "u2", name: "Bo" } }, "Bo lent theirs"],
    [{ as: "lent" }, "Needs a member to lend theirs"],
  ])("history line for %j", (fields, line) => {
    expect(connectionLine(conn(fields))).toBe(line);
  });
});

describe("a proposal's decision", () => {
  it.each([
    [{ status: "approved" }, null],
    [{ status: "failed", failure: "Rate limited" }, "That didn't go through: Rate limited"],
    [{ status: "failed" }, "That didn't go through: the service refused it."],
    [undefined, null],
  ])("%j", (reply, text) => {
    expect(decisionFailure(reply)).toBe(text);
  });
});

describe("the code tool's files", () => {
  it("lists the editable files, then the read-only source, each sorted with app.js first", () => {
    const list = codeFileList({
      version: 3,
      files: { "style.css": "", "index.html": "", "app.js": "", "a.json": "" },
      source: { "src/main.tsx": "", "app.js": "", "lib.py": "" },
    });
    expect(list.map((f) => `${f.name}${f.readOnly ? " (read only)" : ""}`)).toEqual([
      "app.js",
      "a.json",
      "index.html",
      "style.css",
      "app.js (read only)",
      "lib.py (read only)",
      "src/main.tsx (read only)",
    ]);
  });

  it.each([
    ["job.py", "python"],
    ["orrivale.json", "json"],
    ["style.css", "css"],
    ["index.html", "html"],
    ["App.tsx", "tsx"],
    ["util.ts", "typescript"],
    ["View.jsx", "jsx"],
    ["app.js", "javascript"],
    ["README", "javascript"],
  ])("%s is %s", (name, language) => {
    expect(codeLanguage(name)).toBe(language);
  });
});

describe("who may change an app", () => {
  it.each<[string, Record<string, unknown>, string, boolean]>([
    ["its maker", { created_by: "u1" }, "member", true],
    ["an owner", { created_by: "u9" }, "owner", true],
    ["a member, maker only", { created_by: "u9", edit_access: "maker" }, "member", false],
    ["a picked member", { created_by: "u9", edit_access: "people", editor_ids: ["u1"] }, "member", true],
    ["a member not picked", { created_by: "u9", edit_access: "people", editor_ids: ["u2"] }, "member", false],
    ["anyone in the group", { created_by: "u9", edit_access: "anyone" }, "member", true],
  ])("%s: %s", (_, channel, role, may) => {
    expect(mayChangeApp(channel, "u1", role)).toBe(may);
  });
});
