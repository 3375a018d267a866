import { describe, expect, it } from "vitest";
import type { ToolEntry, TranscriptMessage } from "../../../lib/conversations";
import { filmState, nextFilmPoll } from "./film";
import { clockText, cueAt } from "./cards/AudioPlayer";
import { overPage } from "../../../lib/layout/query-overlays";
import { workspaceLabel } from "./MessageLink";
import { appName, formatMoney, groupLinksIn, messageParts, proposalMessageId } from "./parts";

const done = (tool: string, data: Record<string, unknown>): ToolEntry => ({ tool, status: "completed", data });
const reply = (tools: ToolEntry[], content = "", id = "a"): TranscriptMessage => ({
  id,
  role: "assistant",
  content,
  tools,
});
const kinds = (m: TranscriptMessage, options = {}) => messageParts(m, options).map((p) => `${p.kind}:${p.key}`);

const APP = "https://app.orrivale.com";
const GROUP = "0f8fad5b-d9cb-469f-a165-70867728950e";

describe("the cards of a message", () => {
  it("follows the card order, whatever order the tools ran in, and keeps each list unique by id", () => {
    const message = reply(
      [
        done("propose_app_action", { action_id: "act1", summary: "Buy socks" }),
        done("send_gmail", { send_id: "s1", to: ["a@example.com"], subject: "Hi" }),
        done("find_people", { people: [{ user_id: "p1" }, { user_id: "p2" }] }),
        done("find_people", { people: [{ user_id: "p2" }, { user_id: "p3" }, { display_name: "no id" }] }),
        done("web_research", { research_job_id: "job1" }),
        done("join_request", { request_id: "r1", community_id: "c1", asker: { name: "Ada" } }),
        done("propose_path", { proposal_id: "pp1", title: "Graphs" }),
        done("send_gmail", { send_id: "s1" }),
      ],
      `Join ${APP}/social/${GROUP} today`,
    );
    expect(kinds(message, { showProposals: true, origins: [APP] })).toEqual([
      "people:p1",
      "people:p2",
      "people:p3",
      `group:community:${GROUP}`,
      "join-request:r1",
      "research-job:job1",
      "path-proposal:pp1",
      "gmail-send:s1",
      "app-action:act1",
    ]);
  });

  it.each<[string, ToolEntry, TranscriptMessage["role"], string[]]>([
    ["a running tool", { tool: "send_gmail", status: "running", data: { send_id: "s1" } }, "assistant", []],
    ["a failed tool", { tool: "send_gmail", status: "failed", data: { send_id: "s1" } }, "assistant", []],
    ["a user message", done("send_gmail", { send_id: "s1" }), "user", []],
    ["an entry without its id", done("propose_app_action", { summary: "x" }), "assistant", []],
  ])("shows no card for %s", (_name, entry, role, expected) => {
    expect(kinds({ ...reply([entry]), role })).toEqual(expected);
  });

  it("puts every product of the message in one grid, each product once", () => {
    const parts = messageParts(
      reply([
        done("run_app_tool", {
          products: [
            { id: "x", title: "Sock" },
            { id: 7, title: "Shoe" },
          ],
        }),
        done("run_app_tool", { products: [{ id: "x", title: "Sock again" }, { title: "no id" }] }),
      ]),
    );
    expect(parts).toHaveLength(1);
    const grid = parts[0]!;
    expect(grid.kind === "products" && grid.products.map((p) => `${p.id}:${p.title}`)).toEqual(["x:Sock", "7:Shoe"]);
  });

  it("shows path proposals only where the host asks, and group cards only once the text is final", () => {
    const message = reply([done("propose_path", { proposal_id: "pp1", title: "Graphs" })], `${APP}/join/abc`);
    expect(kinds(message, { origins: [APP] })).toEqual(["group:code:ABC"]);
    expect(kinds(message, { showProposals: true, streaming: true, origins: [APP] })).toEqual(["path-proposal:pp1"]);
  });
});

describe("group links in a message", () => {
  it.each<[string, string, string[]]>([
    ["a group page", `See ${APP}/social/${GROUP.toUpperCase()}.`, [`community:${GROUP}`]],
    ["a bare group path", `See /social/${GROUP}`, [`community:${GROUP}`]],
    ["a join code, upper-cased", `${APP}/join/ab12`, ["code:AB12"]],
    ["an invite", `${APP}/chat?community_invite=tok1`, ["invite:tok1"]],
    ["another host", `https://elsewhere.example/social/${GROUP}`, []],
    ["a group page whose id is no UUID", `${APP}/social/people`, []],
    ["a link in inline code", `\`${APP}/join/abc\``, []],
    ["a link in a code block", `\`\`\`\n${APP}/join/abc\n\`\`\``, []],
    ["the same group twice", `${APP}/join/abc and ${APP}/join/ABC`, ["code:ABC"]],
    [
      "more than three groups",
      [1, 2, 3, 4].map((n) => `${APP}/join/g${n}`).join(" "),
      ["code:G1", "code:G2", "code:G3"],
    ],
  ])("%s", (_name, text, expected) => {
    const keys = groupLinksIn(text, [APP]).map((l) =>
      l.kind === "invite" ? `invite:${l.token}` : l.kind === "code" ? `code:${l.code}` : `community:${l.id}`,
    );
    expect(keys).toEqual(expected);
  });
});

describe("which message shows its path proposals", () => {
  const proposal = (id: string) => reply([done("propose_path", { proposal_id: `p-${id}`, title: "T" })], "", id);
  const created = (id: string) => reply([done("create_learning_path", { path_id: "lp" })], "", id);
  const user = (id: string): TranscriptMessage => ({ id, role: "user", content: "yes" });
  it.each<[string, TranscriptMessage[], string | null]>([
    ["the last message with proposals", [proposal("a"), user("u"), proposal("b"), user("v")], "b"],
    ["none once a later message created a path", [proposal("a"), user("u"), created("c")], null],
    ["an older one when the later message only talks", [proposal("a"), user("u"), reply([], "ok", "b")], "a"],
    ["none without proposals", [user("u"), reply([], "hi", "b")], null],
  ])("%s", (_name, messages, expected) => {
    expect(proposalMessageId(messages)).toBe(expected);
  });
});

describe("money and names", () => {
  it.each<[number, string | undefined, RegExp]>([
    [1999, "USD", /^\$19\.99$/],
    [1999, undefined, /^\$19\.99$/],
    [500, "JPY", /^¥500$/],
    [1234, "KWD", /1\.234/],
    [1999, "NOT-A-CURRENCY", /^19\.99 NOT-A-CURRENCY$/],
    [1999, "", /^\$19\.99$/],
  ])("%d minor units of %s", (amount, currency, expected) => {
    expect(formatMoney(amount, currency)).toMatch(expected);
  });

  it.each<[string | undefined, boolean, string]>([
    ["mcp_google_calendar", true, "Google calendar"],
    ["MCP_shop", true, "Shop"],
    ["create_order", false, "Create order"],
    ["mcp_create", false, "Mcp create"],
    [undefined, true, ""],
  ])("%s reads %s", (raw, drop, expected) => {
    expect(appName(raw, { dropPrefix: drop })).toBe(expected);
  });
});

describe("films", () => {
  const now = 10_000_000_000;
  it.each<[string, Record<string, unknown>, number, string]>([
    ["ready", { status: "ready" }, now, "ready"],
    ["failed", { status: "failed" }, now, "failed"],
    ["rendering for 2,700 s", { status: "rendering", started_at: now / 1000 - 2_700 }, now, "pending"],
    ["rendering for 2,701 s", { status: "rendering", started_at: now / 1000 - 2_701 }, now, "failed"],
    ["without a start, seen pending 2,701 s ago", { status: "queued" }, now - 2_701_000, "failed"],
    ["without a start, seen pending just now", { status: "queued" }, now, "pending"],
  ])("%s", (_name, video, firstSeen, expected) => {
    expect(filmState(video, now, firstSeen)).toBe(expected);
  });

  it("waits 5 s between looks, doubling after failed looks up to a minute", () => {
    expect([0, 1, 2, 3, 4, 10].map(nextFilmPoll)).toEqual([5_000, 10_000, 20_000, 40_000, 60_000, 60_000]);
  });
});

describe("the audio transcript", () => {
  const cues = [
    { start: 0, end: 4, text: "one two three four", speaker: "Ada" },
    { start: 4, text: "five six", speaker: "Ada" },
    { start: 8, end: 10, text: "seven", speaker: "Bo" },
  ];
  it.each<[number, { index: number; words: number } | null]>([
    [-1, null],
    [0, { index: 0, words: 0 }],
    [2, { index: 0, words: 2 }],
    [6, { index: 1, words: 1 }],
    [9, { index: 2, words: 1 }],
    [60, { index: 2, words: 1 }],
  ])("at %d s", (time, expected) => {
    expect(cueAt(cues, time)).toEqual(expected);
  });

  it("writes times as minutes and two-digit seconds", () => {
    expect([0, 9.9, 61, 3_600, Number.NaN].map(clockText)).toEqual(["0:00", "0:09", "1:01", "60:00", "0:00"]);
  });
});

describe("links that open over the page", () => {
  it.each<[string, string, Record<string, string | null>, string]>([
    ["/pursuits/p1", "", { workspace: "notes.md", owner: "u2" }, "/pursuits/p1?workspace=notes.md&owner=u2"],
    ["/chat/c1", "?watch=v1", { browser: "b1", watch: null }, "/chat/c1?browser=b1"],
    ["/chat/c1", "?x=1&owner=old", { workspace: "a b", owner: null }, "/chat/c1?x=1&workspace=a+b"],
  ])("%s%s with %j", (path, search, set, expected) => {
    expect(overPage(path, search, set)).toBe(expected);
  });

  it.each<[string, string]>([
    ["sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md", "Saved sources"],
    ["sources/browser-research-0f8fad5b.md", "my notes"],
    ["x/sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md", "my notes"],
  ])("a workspace file %s is labelled %s", (path, expected) => {
    expect(workspaceLabel(path, "my notes")).toBe(expected);
  });
});
