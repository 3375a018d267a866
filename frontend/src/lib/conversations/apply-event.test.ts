import { describe, expect, it } from "vitest";
import { applyTurnEvent } from "./apply-event";
import type { ToolEntry, TranscriptMessage } from "./types";

const user = (content = "question"): TranscriptMessage => ({ id: "u", role: "user", content });
const reply = (content = "", tools?: ToolEntry[], intent?: string): TranscriptMessage => ({
  id: "r",
  role: "assistant",
  content,
  ...(tools ? { tools } : {}),
  ...(intent !== undefined ? { intent } : {}),
});
const running = (tool: string, label: string, data: Record<string, unknown> = {}): ToolEntry => ({
  tool,
  status: "running",
  label,
  data,
});
const completed = (tool: string, label: string, data: Record<string, unknown> = {}): ToolEntry => ({
  tool,
  status: "completed",
  label,
  data,
});

/** A transcript with the generated fields of new replies blanked, for comparison. */
const comparable = (messages: TranscriptMessage[]) =>
  messages.map((m) => (m.id.startsWith("assistant-") ? { ...m, id: "new", createdAt: "now" } : m));
const fresh = (content = "", tools?: ToolEntry[]): TranscriptMessage => ({
  id: "new",
  role: "assistant",
  content,
  createdAt: "now",
  ...(tools ? { tools } : {}),
});

describe("turn events applied to the transcript", () => {
  it.each([
    {
      name: "text is appended to the reply",
      before: [user(), reply("A monad is ")],
      event: { type: "text", content: "a way." },
      after: [user(), reply("A monad is a way.")],
      changed: true,
    },
    {
      name: "text after the user's message starts a new assistant reply",
      before: [user()],
      event: { type: "text", content: "Hi" },
      after: [user(), fresh("Hi")],
      changed: true,
    },
    {
      name: "a snapshot replaces the text, tools and intent of the reply",
      before: [user(), reply("partial text", [running("web_research", "Searching")], "Looking")],
      event: { type: "snapshot", content: "Whole answer", tools: [completed("narrate", "Narrated")], intent: "Done" },
      after: [user(), reply("Whole answer", [completed("narrate", "Narrated")], "Done")],
      changed: true,
      done: [completed("narrate", "Narrated")],
    },
    {
      name: "a snapshot without an assistant reply is ignored",
      before: [user()],
      event: { type: "snapshot", content: "x", tools: [], intent: "y" },
      after: [user()],
      changed: false,
    },
    {
      name: "an intent label sets the reply's intent",
      before: [user(), reply("")],
      event: { type: "activity_label", tool: "intent", label: "Looking that up" },
      after: [user(), reply("", undefined, "Looking that up")],
      changed: true,
    },
    {
      name: "a tool label relabels the last entry of that tool only",
      before: [user(), reply("", [completed("web_research", "First"), running("web_research", "Second")])],
      event: { type: "activity_label", tool: "web_research", label: "Reading sources" },
      after: [user(), reply("", [completed("web_research", "First"), running("web_research", "Reading sources")])],
      changed: true,
    },
    {
      name: "a tool label goes to its own tool's entry, not to another tool running after it",
      before: [user(), reply("", [running("web_research", "Searching"), running("narrate", "Reading")])],
      event: { type: "activity_label", tool: "web_research", label: "Reading sources" },
      after: [user(), reply("", [running("web_research", "Reading sources"), running("narrate", "Reading")])],
      changed: true,
    },
    {
      name: "a tool label reaches its tool's finished entry while another tool runs",
      before: [user(), reply("", [running("narrate", "Reading"), completed("web_research", "Searched")])],
      event: { type: "activity_label", tool: "web_research", label: "Searched 4 sites" },
      after: [user(), reply("", [running("narrate", "Reading"), completed("web_research", "Searched 4 sites")])],
      changed: true,
    },
    {
      name: "a label for a tool the reply lacks changes nothing",
      before: [user(), reply("x")],
      event: { type: "activity_label", tool: "narrate", label: "Reading aloud" },
      after: [user(), reply("x")],
      changed: false,
    },
    {
      name: "a running tool after the user's message starts a reply holding it",
      before: [user()],
      event: { type: "tool_status", tool: "web_research", status: "running", label: "Searching the web", data: {} },
      after: [user(), fresh("", [running("web_research", "Searching the web")])],
      changed: true,
    },
    {
      name: "a second running status of the same tool relabels its running entry",
      before: [user(), reply("", [running("web_research", "Searching")])],
      event: { type: "tool_status", tool: "web_research", status: "running", label: "Still searching" },
      after: [user(), reply("", [running("web_research", "Still searching")])],
      changed: true,
    },
    {
      name: "a running status relabels its own tool's running entry, not the one running last",
      before: [user(), reply("", [running("web_research", "Searching"), running("narrate", "Reading")])],
      event: { type: "tool_status", tool: "web_research", status: "running", label: "Still searching" },
      after: [user(), reply("", [running("web_research", "Still searching"), running("narrate", "Reading")])],
      changed: true,
    },
    {
      name: "completion takes the last running entry of the tool, with label and data",
      before: [
        user(),
        reply("", [running("web_research", "A"), running("web_research", "B"), running("narrate", "C")]),
      ],
      event: { type: "tool_status", tool: "web_research", status: "completed", label: "Searched", data: { n: 3 } },
      after: [
        user(),
        reply("", [
          running("web_research", "A"),
          completed("web_research", "Searched", { n: 3 }),
          running("narrate", "C"),
        ]),
      ],
      changed: true,
      done: [completed("web_research", "Searched", { n: 3 })],
    },
    {
      name: "completion without a running entry appends a completed one",
      before: [user(), reply("", [completed("web_research", "Earlier")])],
      event: { type: "tool_status", tool: "web_research", status: "completed", label: "Again", data: { n: 1 } },
      after: [user(), reply("", [completed("web_research", "Earlier"), completed("web_research", "Again", { n: 1 })])],
      changed: true,
      done: [completed("web_research", "Again", { n: 1 })],
    },
    {
      name: "an action leaves the transcript alone",
      before: [user(), reply("x")],
      event: { type: "action", kind: "advance", beat_id: "b1", quote: "q" },
      after: [user(), reply("x")],
      changed: false,
    },
    {
      name: "an error removes an empty reply",
      before: [user(), reply("")],
      event: { error: "Model overloaded", recoverable: true },
      after: [user()],
      changed: true,
      error: { text: "Model overloaded", canResume: true },
    },
    {
      name: "an error keeps a reply that has text, and resumes only when recoverable is true",
      before: [user(), reply("half")],
      event: { error: "Model overloaded", recoverable: "true" },
      after: [user(), reply("half")],
      changed: false,
      error: { text: "Model overloaded", canResume: false },
    },
    {
      name: "an error keeps a reply that only has tools",
      before: [user(), reply("", [running("web_research", "A")])],
      event: { error: "boom" },
      after: [user(), reply("", [running("web_research", "A")])],
      changed: false,
      error: { text: "boom", canResume: false },
    },
    {
      name: "done gives the reply its stored id",
      before: [user(), reply("answer")],
      event: { done: true, message_id: "m2" },
      after: [user(), { ...reply("answer"), persistedId: "m2" }],
      changed: false,
    },
    {
      name: "an unknown event type changes nothing",
      before: [user(), reply("x")],
      event: { type: "unknown_thing", content: "y" },
      after: [user(), reply("x")],
      changed: false,
    },
  ])("$name", ({ before, event, after, changed, done, error }) => {
    const snapshot = JSON.stringify(before);
    const applied = applyTurnEvent(before, event);
    expect(comparable(applied.messages)).toEqual(after);
    expect(applied.changed).toBe(changed);
    expect(applied.completed).toEqual(done ?? []);
    expect(applied.error).toEqual(error);
    expect(JSON.stringify(before)).toBe(snapshot);
  });

  it("hands an action event on and reports done", () => {
    const action = { type: "action", kind: "advance", beat_id: "b1", quote: "q" };
    expect(applyTurnEvent([user()], action).action).toBe(action);
    expect(applyTurnEvent([user(), reply("x")], { done: true, message_id: "m9" }).done).toEqual({ messageId: "m9" });
  });

  it("a completion after a snapshot with two running entries of one tool completes only the last", () => {
    let messages = [user(), reply("")];
    messages = applyTurnEvent(messages, {
      type: "snapshot",
      content: "",
      tools: [running("web_research", "one"), running("web_research", "two")],
    }).messages;
    messages = applyTurnEvent(messages, {
      type: "tool_status",
      tool: "web_research",
      status: "completed",
      label: "done",
    }).messages;
    expect(messages[1]!.tools!.map((t) => `${t.label}:${t.status}`)).toEqual(["one:running", "done:completed"]);
  });
});
