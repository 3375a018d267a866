/**
 * The live composer's "Jump to" list: up to three of its commands that match the query, then the
 * chat's messages that hold every longer word of it, seven rows at most.
 */

export type JumpCommandId =
  "say" | "send" | "ask" | "talk" | "mention" | "topic" | "poll" | "photo" | "app" | "recall" | "shortcuts" | "close";

export interface JumpCommand {
  id: JumpCommandId;
  label: string;
  keys: string;
  synonyms: readonly string[];
}

export interface JumpMessage {
  id: string;
  body?: string | null;
}

export type JumpRow = { kind: "command"; command: JumpCommand } | { kind: "message"; message: JumpMessage };

export const JUMP_ROWS = 7;
const COMMANDS_SHOWN = 3;
const MESSAGES_SHOWN = 5;
const SEARCH_FROM = 3;

/** The commands, with the destination and the coach's name put in. */
export function jumpCommands(destination: string, coachName: string): JumpCommand[] {
  return [
    { id: "say", label: "Say it here only", keys: "Enter", synonyms: ["composer", "live", "whisper"] },
    { id: "send", label: `Send to ${destination}`, keys: "Ctrl Enter", synonyms: ["post", "chat", "publish"] },
    { id: "ask", label: `Ask ${coachName}`, keys: "", synonyms: ["coach", "assistant", "help", "question"] },
    { id: "talk", label: "Talk", keys: "Alt Enter", synonyms: ["voice", "dictate", "speak", "microphone"] },
    { id: "mention", label: "Mention someone", keys: "@", synonyms: ["ping", "tag", "person", "name"] },
    { id: "topic", label: "Send to a topic", keys: "#", synonyms: ["channel", "file", "route"] },
    { id: "poll", label: "Add a poll", keys: "+", synonyms: ["vote", "survey", "choice"] },
    { id: "photo", label: "Add a photo", keys: "+", synonyms: ["image", "picture", "video", "file"] },
    { id: "app", label: "Add an app", keys: "+", synonyms: ["tool", "build", "widget"] },
    { id: "recall", label: "Your last line", keys: "Alt ↑", synonyms: ["history", "previous", "again"] },
    { id: "shortcuts", label: "All shortcuts", keys: "?", synonyms: ["help", "keys", "keyboard"] },
    { id: "close", label: "Close the composer", keys: "esc", synonyms: ["exit", "leave", "hide"] },
  ];
}

const words = (text: string) => text.toLowerCase().split(/\s+/).filter(Boolean);

function commandScore(command: JumpCommand, query: string[]): number {
  const label = words(command.label);
  let score = 0;
  for (const q of query) {
    if (q === "@" && command.id === "mention") score += 2;
    else if (q === "#" && command.id === "topic") score += 2;
    else if (label.some((w) => w.startsWith(q))) score += 2;
    else if (command.synonyms.some((s) => s.startsWith(q))) score += 1;
  }
  return score;
}

/** The messages holding every query word longer than 2 characters, newest first. */
export function matchingMessages(query: string, messages: readonly JumpMessage[]): JumpMessage[] {
  if (query.trim().length < SEARCH_FROM) return [];
  const needed = words(query).filter((w) => w.length > 2);
  if (needed.length === 0) return [];
  const out: JumpMessage[] = [];
  for (let i = messages.length - 1; i >= 0 && out.length < MESSAGES_SHOWN; i--) {
    const body = (messages[i]!.body ?? "").toLowerCase();
    if (needed.every((w) => body.includes(w))) out.push(messages[i]!);
  }
  return out;
}

export function jumpRows({
  query,
  hasText,
  commands,
  messages,
}: {
  query: string;
  hasText: boolean;
  commands: readonly JumpCommand[];
  messages: readonly JumpMessage[];
}): JumpRow[] {
  const q = words(query);
  const picked =
    q.length === 0
      ? commands.filter((c) => (hasText ? ["say", "send", "ask"] : ["talk", "mention", "poll"]).includes(c.id))
      : commands
          .map((command, index) => ({ command, index, score: commandScore(command, q) }))
          .filter((c) => c.score > 0)
          .sort((a, b) => b.score - a.score || a.index - b.index)
          .slice(0, COMMANDS_SHOWN)
          .map((c) => c.command);
  const rows: JumpRow[] = picked.map((command) => ({ kind: "command", command }));
  for (const message of matchingMessages(query, messages)) {
    if (rows.length >= JUMP_ROWS) break;
    rows.push({ kind: "message", message });
  }
  return rows;
}

/** A page's recall of the last lines its user sent or said, newest last. */
export function createRecall(size = 20) {
  const lines: string[] = [];
  return {
    note(line: string) {
      const text = line.trim();
      if (!text) return;
      const at = lines.indexOf(text);
      if (at >= 0) lines.splice(at, 1);
      lines.push(text);
      if (lines.length > size) lines.shift();
    },
    /** The line `steps` back from the newest (1 is the newest), or null past either end. */
    back(steps: number): string | null {
      return steps >= 1 && steps <= lines.length ? lines[lines.length - steps]! : null;
    },
    get size() {
      return lines.length;
    },
  };
}
