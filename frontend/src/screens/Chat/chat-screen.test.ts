import { describe, expect, it } from "vitest";
import type { ToolEntry, TranscriptMessage } from "../../lib/conversations";
import { staysOnBareChat } from "./ChatScreen";
import { forkProblem } from "./fork";
import { quoteOf } from "./components/PellochConversation";
import { draftReplyRequest, interleave, mergeReplies, replyOf } from "./pursuit-replies";
import { DEFAULT_SUGGESTIONS, suggestionAffordanceId } from "./suggestions";
import {
  agentLineOf,
  awaitedPath,
  awaitsAnswer,
  createdIn,
  faceName,
  lastEditable,
  linkCardOf,
  offerHeader,
  offerLabel,
  offerOf,
  receiptOf,
  sectionRatio,
  sectionsOf,
  visibleMessages,
  type AgentLine,
  type Receipt,
} from "./transcript-rules";

const msg = (fields: Partial<TranscriptMessage>): TranscriptMessage => ({
  id: "x",
  role: "assistant",
  content: "",
  ...fields,
});

describe("the transcript", () => {
  const silent = msg({ id: "s", tools: [{ tool: "say_nothing", status: "completed" }] });
  const transcript = [msg({ id: "u", role: "user", content: "hi", persistedId: "m1" }), silent];

  it("hides turns that chose to say nothing, except the last while a reply runs", () => {
    expect(visibleMessages(transcript, false).map((m) => m.id)).toEqual(["u"]);
    expect(visibleMessages(transcript, true).map((m) => m.id)).toEqual(["u", "s"]);
    const withText = msg({ id: "t", content: "ok", tools: [{ tool: "say_nothing", status: "completed" }] });
    expect(visibleMessages([withText, transcript[0]!], false).map((m) => m.id)).toEqual(["t", "u"]);
  });

  it.each([
    [
      "[[pelloch:path-link:0F8FAD5B-D9CB-469F-A165-70867728950E]]",
      { kind: "path-link", conversationId: "0f8fad5b-d9cb-469f-a165-70867728950e" },
    ],
    [
      "  [[pelloch:path-build:0f8fad5b-d9cb-469f-a165-70867728950e]] ",
      { kind: "path-build", id: "0f8fad5b-d9cb-469f-a165-70867728950e" },
    ],
    ["see [[pelloch:path-link:0f8fad5b-d9cb-469f-a165-70867728950e]]", null],
    ["[[pelloch:path-link:not-a-uuid]]", null],
  ])("%j is card %j", (content, card) => {
    expect(linkCardOf(msg({ content }))).toEqual(card);
  });

  it("ArrowUp edits the newest own stored message with text", () => {
    const list = [
      msg({ id: "a", role: "user", content: "first", persistedId: "m1" }),
      msg({ id: "b", role: "user", content: "  ", persistedId: "m2" }),
      msg({ id: "c", role: "user", content: "queued only" }),
    ];
    expect(lastEditable(list)?.id).toBe("a");
  });

  it("quotes a reply as plain text of at most 280 characters", () => {
    expect(quoteOf("> earlier\nA **bold** [link](https://x) `code`")).toBe("A bold link code");
    const long = quoteOf(`${"word ".repeat(100)}`);
    expect(long.endsWith("…")).toBe(true);
    expect(long.length).toBeLessThanOrEqual(281);
  });
});

describe("the chat address", () => {
  it.each([
    ["", null, false],
    ["?new=1", null, true],
    ["?draft=d1", null, true],
    ["?thread=t1", null, true],
    ["?filter=people", null, true],
    ["", { prompt: "Hello" }, true],
    ["?new=0", null, false],
  ])("'/chat%s' with state %j keeps its address: %s", (search, state, stays) => {
    expect(staysOnBareChat(new URLSearchParams(search), state)).toBe(stays);
  });

  it("names each suggestion chip for its affordance", () => {
    expect(DEFAULT_SUGGESTIONS).toHaveLength(10);
    expect(suggestionAffordanceId({ id: "", label: "Can you make me a podcast from my X bookmarks?" })).toBe(
      "can-you-make-me-a-podcas",
    );
    expect(suggestionAffordanceId({ id: "--Learning Path!", label: "x" })).toBe("learning-path");
  });
});

describe("forking", () => {
  it.each([
    [2_000, null],
    [2_001, "That passage is too long to fork. Select up to 2,000 characters."],
  ])("a passage of %i characters: %j", (length, problem) => {
    expect(forkProblem("x".repeat(length))).toBe(problem);
  });
});

describe("receipts, agent lines, offers and waiting questions", () => {
  const done = (tool: string, data: Record<string, unknown>) => ({ tool, status: "completed", data });
  const user = msg({ id: "u", role: "user", content: "Hi Bo" });
  const after = (receipt: Record<string, unknown>) => [
    user,
    msg({ id: "a", tools: [done("offer_receipt", { receipt })] }),
  ];

  it.each<[string, Record<string, unknown>, number, Receipt | null]>([
    [
      "a sent message, on the words that went out",
      { kind: "send_message", status: "done", name: "Bo" },
      0,
      { text: "Sent to Bo" },
    ],
    [
      "a join that failed",
      { kind: "join_community", status: "failed", name: "Robots" },
      0,
      { text: "Couldn't join Robots" },
    ],
    [
      "a lend with its place",
      { kind: "lend", status: "done", name: "Dune", path: "/social/g1" },
      0,
      { text: "Lent Dune", path: "/social/g1" },
    ],
    [
      "a path of another host is dropped",
      { kind: "post", status: "done", name: "G", path: "//evil.example" },
      0,
      { text: "Posted in G" },
    ],
    [
      "a path with a backslash is dropped",
      { kind: "post", status: "done", name: "G", path: "/\\evil.example" },
      0,
      { text: "Posted in G" },
    ],
    [
      "a not-done receipt opens nothing",
      { kind: "answer_question", status: "failed", path: "/x" },
      0,
      { text: "Couldn't answer" },
    ],
    ["a receipt with its own line is not on the user's message", { line: "Bo has it", status: "done" }, 0, null],
    ["… but on the reply", { line: "Bo has it", status: "done" }, 1, { text: "Bo has it" }],
    ["a reply without a line shows none itself", { kind: "post", status: "done" }, 1, null],
    ["an unknown kind", { kind: "dance", status: "done" }, 0, null],
  ])("%s", (_name, receipt, index, expected) => {
    expect(receiptOf(after(receipt), index)).toEqual(expected);
  });

  it.each<[string, ToolEntry[], Partial<AgentLine> | null]>([
    [
      "an agent line",
      [done("agent_line", { title: "Bo's agent", name: "Bo", quote: "likes robots", question: "Free Friday?" })],
      { title: "Bo's agent", name: "Bo", quote: "likes robots", question: "Free Friday?" },
    ],
    ["an agent line without a title", [done("agent_line", { name: "Bo" })], null],
    [
      "an answered offer",
      [done("offer_answer", { offer: { title: "Bo", subtitle: "Builds arms", image_url: "https://x/y.png" } })],
      { title: "Bo asked about you", name: "Bo", quote: "Builds arms", imageUrl: "https://x/y.png" },
    ],
    ["a running agent line", [{ tool: "agent_line", status: "running", data: { title: "x" } }], null],
  ])("%s", (_name, tools, expected) => {
    const line = agentLineOf(msg({ tools }));
    if (expected === null) expect(line).toBeNull();
    else expect(line).toMatchObject(expected);
  });

  const offerEntry = (tool: string, offer: Record<string, unknown>) => done(tool, { offer });
  it.each<[string, TranscriptMessage[], ReadonlySet<string>, string | null]>([
    [
      "the last open offer of the last reply",
      [
        msg({
          tools: [
            offerEntry("offer_message", { offer_id: "o1", status: "open", title: "Bo" }),
            offerEntry("offer_post", { offer_id: "o2", status: "open", title: "G" }),
            offerEntry("offer_lend", { offer_id: "o3", status: "closed", title: "L" }),
          ],
        }),
      ],
      new Set(),
      "o2",
    ],
    [
      "none once tapped here",
      [msg({ tools: [offerEntry("offer_post", { offer_id: "o2", status: "open" })] })],
      new Set(["o2"]),
      null,
    ],
    [
      "none from an older reply",
      [
        msg({ id: "a1", tools: [offerEntry("offer_post", { offer_id: "o2", status: "open" })] }),
        msg({ id: "a2", content: "ok" }),
      ],
      new Set(),
      null,
    ],
    [
      "none from another tool",
      [msg({ tools: [offerEntry("offer_replies", { offer_id: "o9", status: "open" })] })],
      new Set(),
      null,
    ],
  ])("%s", (_name, messages, tapped, expected) => {
    expect(offerOf(messages, tapped)?.offer_id ?? null).toBe(expected);
  });

  it("names an offer and its faces by kind", () => {
    const offer = offerOf(
      [
        msg({
          tools: [
            offerEntry("offer_message", {
              offer_id: "o1",
              status: "open",
              title: "Bo Lind",
              heading: "ignored for messages",
              faces: [{ display_name: "Bo" }, { username: "cy" }, {}],
            }),
          ],
        }),
      ],
      new Set(),
    )!;
    expect(offer.kind).toBe("send_message");
    expect([offerLabel(offer), offerHeader(offer), ...offer.faces.map(faceName)]).toEqual([
      "Message to Bo Lind",
      "Meet Bo",
      "Bo",
      "@cy",
      "Learner",
    ]);
    const join = { ...offer, kind: "join_community" as const, heading: "Robots near you" };
    expect([offerLabel(join), offerHeader(join)]).toEqual(["Join Bo Lind", "Robots near you"]);
  });

  it.each<[string, ToolEntry[], boolean]>([
    ["a calibration question", [done("calibration_question", {})], true],
    ["a path calibration not done", [done("calibrate_path", { done: false })], true],
    ["a path calibration done", [done("calibrate_path", { done: true })], false],
    ["a new path still to read", [done("create_learning_path", { path_id: "p" })], true],
    ["a new path that reads material", [done("create_learning_path", { path_id: "p", reads_material: true })], false],
    ["a closed calibration", [done("calibration_question", { calibration_closed: true })], false],
    ["a new pursuit", [done("create_pursuit", { pursuit_id: "p" })], true],
    ["a question followed by another tool", [done("calibration_question", {}), done("web_research", {})], false],
  ])("%s waits for an answer: %s", (_name, tools, expected) => {
    expect(awaitsAnswer([msg({ id: "q", tools })])).toBe(expected ? "q" : null);
  });

  it("knows the learning path a waiting question belongs to, and only a path", () => {
    const pathOf = (tools: ToolEntry[]) => awaitedPath([msg({ id: "q", tools })]);
    expect([
      pathOf([done("create_learning_path", { path_id: "p1" })]),
      pathOf([done("calibrate_path", { done: false, path_id: "p2" })]),
      pathOf([done("calibrate_pursuit", { done: false, path_id: "p3", pursuit_id: "u" })]),
      pathOf([done("create_pursuit", { pursuit_id: "u", path_id: "p5" })]),
      pathOf([done("calibrate_path", { done: true, path_id: "p4" })]),
    ]).toEqual(["p1", "p2", null, null, null]);
  });

  it("marks each question as a section with the reply's preview, emphasised when the reply made something", () => {
    const long = "x".repeat(100);
    const marks = sectionsOf([
      msg({ id: "u1", role: "user", content: long }),
      msg({ id: "a1", content: "Here: [[ref:artifact:a1|a chart]]" }),
      msg({ id: "u2", role: "user", content: "  " }),
      msg({ id: "u3", role: "user", content: "**bold** ask" }),
      msg({ id: "a3", content: "plain" }),
    ]);
    expect(marks).toEqual([
      { messageId: "u1", title: `${"x".repeat(80)}…`, preview: "Here: a chart", emphasis: true },
      { messageId: "u3", title: "bold ask", preview: "plain", emphasis: false },
    ]);
    expect([sectionRatio(0, 0, 1000), sectionRatio(400, 200, 1000), sectionRatio(990, 20, 1000)]).toEqual([
      0.01, 0.5, 0.99,
    ]);
  });
});

describe("what the conversation made", () => {
  it("lists paths and pursuits of completed tools once each, in the order they first came", () => {
    const done = (tool: string, data: Record<string, unknown>) => ({ tool, status: "completed", data });
    expect(
      createdIn([
        msg({ tools: [done("create_learning_path", { path_id: "p2" }), done("create_pursuit", { pursuit_id: "q1" })] }),
        msg({ tools: [{ tool: "create_learning_path", status: "running", data: { path_id: "p9" } }] }),
        msg({
          tools: [done("create_learning_path", { path_id: "p1" }), done("create_learning_path", { path_id: "p2" })],
        }),
        msg({ tools: [done("create_pursuit", {})] }),
      ]),
    ).toEqual({ paths: ["p2", "p1"], pursuits: ["q1"] });
  });
});

describe("a pursuit's e-mail replies", () => {
  const reply = (id: string, created_at: string, subject = "") => ({ id, created_at, sender: "Bo", subject, text: "" });
  it("merges pages by id, the newer copy winning, in time then id order", () => {
    const merged = mergeReplies(
      [reply("b", "2025-01-02T00:00:00Z"), reply("a", "2025-01-03T00:00:00Z", "old")],
      [reply("a", "2025-01-03T00:00:00Z", "new"), reply("c", "2025-01-02T00:00:00Z")],
    );
    expect(merged.map((r) => `${r.id}${r.subject}`)).toEqual(["b", "c", "anew"]);
  });

  it("places each reply before the first message written after it", () => {
    const messages = [
      msg({ id: "m1", role: "user", createdAt: "2025-01-01T00:00:00Z" }),
      msg({ id: "m2", createdAt: "2025-01-03T00:00:00Z" }),
    ];
    const items = interleave(messages, [reply("e1", "2025-01-02T00:00:00Z"), reply("e2", "2025-01-04T00:00:00Z")]);
    expect(items.map((i) => (i.kind === "message" ? `${i.message.id}@${i.index}` : i.reply.id))).toEqual([
      "m1@0",
      "e1",
      "m2@1",
      "e2",
    ]);
  });

  it.each<[unknown, Partial<ReturnType<typeof replyOf>> | null]>([
    [
      { id: 7, created_at: "t", from: { name: "Bo", email: "bo@x" }, subject: "Hi", text: "Yo" },
      { id: "7", sender: "Bo" },
    ],
    [
      { id: "r", timestamp: "t2", from: "cy@x" },
      { id: "r", created_at: "t2", sender: "cy@x", text: "" },
    ],
    [{ subject: "no id" }, null],
  ])("reads %j", (raw, expected) => {
    const read = replyOf(raw);
    if (expected === null) expect(read).toBeNull();
    else expect(read).toMatchObject(expected);
  });

  it("asks for a draft in the words the service expects", () => {
    expect(draftReplyRequest("r9")).toBe(
      "Help me draft a reply to [this email](#email-r9). Read it first and save a draft for me to review.",
    );
  });
});
