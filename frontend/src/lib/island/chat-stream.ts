/**
 * The reader of the island's chat stream (`POST /api/chat`). Unlike the assistant's turn stream,
 * this one is read line by line: a line counts when, trimmed, it begins "data: "; "[DONE]" and
 * lines whose JSON does not parse are skipped. A partial line waits for the next chunk; what is
 * left when the body ends is read as a last line.
 */

export type IslandStreamEvent =
  | { kind: "text"; content: string }
  | { kind: "summon"; goal: string; reason: string }
  | { kind: "done" }
  | { kind: "error"; message: string };

const DATA_PREFIX = "data: ";

function eventOf(line: string): IslandStreamEvent | null {
  const trimmed = line.trim();
  if (!trimmed.startsWith(DATA_PREFIX)) return null;
  const data = trimmed.slice(DATA_PREFIX.length);
  if (data === "[DONE]") return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const record = value as Record<string, unknown>;
  if (record.type === "text" && typeof record.content === "string") return { kind: "text", content: record.content };
  if (record.type === "summon_cursor" && typeof record.goal === "string") {
    return { kind: "summon", goal: record.goal, reason: typeof record.reason === "string" ? record.reason : "" };
  }
  if ("done" in record) return { kind: "done" };
  if ("error" in record) {
    const error = record.error;
    return { kind: "error", message: typeof error === "string" ? error : JSON.stringify(error) };
  }
  return null;
}

export class IslandStreamReader {
  private pending = "";

  /** The events of the complete lines in `chunk` (with what an earlier chunk left). */
  push(chunk: string): IslandStreamEvent[] {
    const lines = (this.pending + chunk).split("\n");
    this.pending = lines.pop() ?? "";
    return lines.map(eventOf).filter((e): e is IslandStreamEvent => e !== null);
  }

  /** The event of the last line when the body ended without a line feed. */
  finish(): IslandStreamEvent[] {
    const rest = this.pending;
    this.pending = "";
    const event = eventOf(rest);
    return event ? [event] : [];
  }
}
