/**
 * The live composer's state, derived from its events and the current time: who is in it, each
 * person's line as it is typed out, the trail of finished and said lines, the fresh reactions and
 * honks, the log, and the record of a visit once the last person leaves.
 */

export type LiveEvent =
  | { kind: "open" | "leave"; who: string; at: number }
  | { kind: "type"; who: string; at: number; text: string; ms?: number; append?: boolean; replace?: boolean }
  | { kind: "erase"; who: string; at: number; chars: number; ms?: number }
  | { kind: "say"; who: string; at: number; text: string; to?: string }
  | { kind: "react"; who: string; at: number; emoji: string }
  | { kind: "honk"; from: string; to: string; at: number };

export interface LiveLine {
  key: string;
  who: string;
  text: string;
  typing: boolean;
}

export interface Said {
  kind: "join" | "line" | "react" | "honk" | "leave";
  who: string;
  text?: string;
  to?: string;
  at: number;
}

export interface Visit {
  people: string[];
  at: number;
  from: number;
  said: Said[];
}

export interface LiveState {
  people: string[];
  lines: LiveLine[];
  trail: LiveLine[];
  reactions: Array<{ who: string; emoji: string; at: number }>;
  honks: Array<{ from: string; to: string; at: number; again: boolean }>;
  said: Said[];
  record: Visit | null;
}

export const TRAIL_AFTER_MS = 2_000;
export const TRAIL_SIZE = 6;
export const REACTION_MS = 1_800;
export const HONK_MS = 2_500;
/** The clock ticks every 100 ms for this long after the last event. */
export const LIVE_TICK_MS = 100;
export const LIVE_SETTLE_MS = 8_000;

interface Op {
  kind: "type" | "erase";
  at: number;
  ms: number;
  text: string;
  chars: number;
}

interface Current {
  key: string;
  who: string;
  base: string;
  op: Op | null;
}

const share = (op: Op, t: number) => (op.ms <= 0 ? 1 : Math.min(1, Math.max(0, (t - op.at) / op.ms)));
const endOf = (op: Op | null) => (op ? op.at + Math.max(0, op.ms) : -Infinity);

function textAt(line: Current, t: number): string {
  const op = line.op;
  if (!op) return line.base;
  if (op.kind === "type") return line.base + op.text.slice(0, Math.round(op.text.length * share(op, t)));
  const gone = Math.round(op.chars * share(op, t));
  return line.base.slice(0, Math.max(0, line.base.length - gone));
}

/** The state at `now` of events in any order (they are sorted by `at`). */
export function liveState(events: readonly LiveEvent[], now: number): LiveState {
  const sorted = [...events].filter((e) => e.at <= now).sort((a, b) => a.at - b.at);
  const people = new Set<string>();
  const current = new Map<string, Current>();
  const trail: LiveLine[] = [];
  const said: Said[] = [];
  const reactions: LiveState["reactions"] = [];
  const honks: LiveState["honks"] = [];
  const honked = new Set<string>();
  let record: Visit | null = null;
  let filledAt = 0;
  let visitors = new Set<string>();
  let visitStart = 0;
  let nextKey = 1;

  const toTrail = (line: LiveLine) => {
    if (!line.text) return;
    trail.push({ ...line, typing: false });
    if (trail.length > TRAIL_SIZE) trail.splice(0, trail.length - TRAIL_SIZE);
  };
  const finish = (who: string, t: number) => {
    const line = current.get(who);
    if (!line) return;
    const text = textAt(line, t);
    current.delete(who);
    toTrail({ key: line.key, who, text, typing: false });
    if (text) said.push({ kind: "line", who, text, at: t });
  };
  // Finished lines move to the trail 2,000 ms after they finished.
  const settle = (t: number) => {
    for (const [who, line] of [...current]) {
      const done = endOf(line.op);
      if (line.op && done + TRAIL_AFTER_MS <= t) finish(who, done + TRAIL_AFTER_MS);
    }
  };
  // A new operation on a line completes the one before it.
  const fold = (line: Current, t: number) => {
    line.base = textAt(line, Math.max(t, endOf(line.op)));
    line.op = null;
  };

  for (const e of sorted) {
    settle(e.at);
    switch (e.kind) {
      case "open":
        if (people.size === 0) {
          filledAt = e.at;
          visitStart = said.length;
          visitors = new Set();
        }
        people.add(e.who);
        visitors.add(e.who);
        said.push({ kind: "join", who: e.who, at: e.at });
        break;
      case "leave": {
        finish(e.who, e.at);
        if (!people.delete(e.who)) break;
        said.push({ kind: "leave", who: e.who, at: e.at });
        if (people.size === 0 && visitors.size > 1)
          record = { people: [...visitors], at: e.at, from: filledAt, said: said.slice(visitStart) };
        break;
      }
      case "type": {
        let line = current.get(e.who);
        if (e.replace) {
          if (!e.text) {
            current.delete(e.who);
            break;
          }
          if (!line) current.set(e.who, (line = { key: `${e.who}:${nextKey++}`, who: e.who, base: "", op: null }));
          line.base = e.text;
          line.op = { kind: "type", at: e.at, ms: 0, text: "", chars: 0 };
          break;
        }
        if (line && !e.append) {
          finish(e.who, e.at);
          line = undefined;
        }
        if (!line) current.set(e.who, (line = { key: `${e.who}:${nextKey++}`, who: e.who, base: "", op: null }));
        fold(line, e.at);
        line.op = { kind: "type", at: e.at, ms: e.ms ?? 0, text: e.text, chars: 0 };
        break;
      }
      case "erase": {
        const line = current.get(e.who);
        if (!line) break;
        fold(line, e.at);
        line.op = { kind: "erase", at: e.at, ms: e.ms ?? 0, text: "", chars: Math.max(0, e.chars) };
        break;
      }
      case "say":
        current.delete(e.who);
        toTrail({ key: `${e.who}:${nextKey++}`, who: e.who, text: e.text, typing: false });
        said.push({ kind: "line", who: e.who, text: e.text, to: e.to, at: e.at });
        break;
      case "react":
        reactions.push({ who: e.who, emoji: e.emoji, at: e.at });
        said.push({ kind: "react", who: e.who, text: e.emoji, at: e.at });
        break;
      case "honk": {
        const pair = `${e.from}→${e.to}`;
        honks.push({ from: e.from, to: e.to, at: e.at, again: honked.has(pair) });
        honked.add(pair);
        said.push({ kind: "honk", who: e.from, to: e.to, at: e.at });
        break;
      }
    }
  }
  settle(now);

  const lines: LiveLine[] = [];
  for (const line of current.values()) {
    const text = textAt(line, now);
    if (!text && !(line.op && endOf(line.op) > now)) continue;
    lines.push({ key: line.key, who: line.who, text, typing: !!line.op && endOf(line.op) > now });
  }
  return {
    people: [...people],
    lines,
    trail,
    reactions: reactions.filter((r) => now - r.at < REACTION_MS),
    honks: honks.filter((h) => now - h.at < HONK_MS),
    said,
    record,
  };
}

/** Whether the live clock still needs to tick at `now`. */
export function liveClockRunning(events: readonly LiveEvent[], now: number): boolean {
  let last = -Infinity;
  for (const e of events) last = Math.max(last, e.at + ("ms" in e && e.ms ? e.ms : 0));
  return now - last < LIVE_SETTLE_MS;
}

/** Reads one event of a "community.live.event" frame; null when it is not one. */
export function readLiveEvent(value: unknown): LiveEvent | null {
  if (!value || typeof value !== "object") return null;
  const e = value as Record<string, unknown>;
  if (typeof e.at !== "number" || !Number.isFinite(e.at)) return null;
  const str = (k: string) => (typeof e[k] === "string" ? (e[k] as string) : null);
  const who = str("who");
  switch (e.kind) {
    case "open":
    case "leave":
      return who ? { kind: e.kind, who, at: e.at } : null;
    case "type":
      return who && str("text") !== null
        ? {
            kind: "type",
            who,
            at: e.at,
            text: str("text")!,
            ms: typeof e.ms === "number" ? e.ms : 0,
            append: e.append === true,
            replace: e.replace === true,
          }
        : null;
    case "erase":
      return who && typeof e.chars === "number"
        ? { kind: "erase", who, at: e.at, chars: e.chars, ms: typeof e.ms === "number" ? e.ms : 0 }
        : null;
    case "say":
      return who && str("text") !== null
        ? { kind: "say", who, at: e.at, text: str("text")!, to: str("to") ?? undefined }
        : null;
    case "react":
      return who && str("emoji") ? { kind: "react", who, at: e.at, emoji: str("emoji")! } : null;
    case "honk":
      return str("from") && str("to") ? { kind: "honk", from: str("from")!, to: str("to")!, at: e.at } : null;
    default:
      return null;
  }
}

/**
 * The "type" (or "erase") event that carries a draft's change to the others: an extension is
 * appended and typed out, a shortening erased, anything else replaces the line at once.
 */
export function typeEventFor(
  before: string,
  after: string,
):
  | { kind: "type"; text: string; ms: number; append?: boolean; replace?: boolean }
  | { kind: "erase"; chars: number; ms: number }
  | null {
  if (before === after) return null;
  if (!before) return { kind: "type", text: after, ms: Math.min(1_200, after.length * 40) };
  if (after.startsWith(before) && before.length > 0) {
    const added = after.slice(before.length);
    return { kind: "type", text: added, ms: Math.min(1_200, added.length * 40), append: true };
  }
  if (before.startsWith(after) && after.length > 0) {
    const chars = before.length - after.length;
    return { kind: "erase", chars, ms: Math.min(600, chars * 20) };
  }
  return { kind: "type", text: after, ms: 0, replace: true };
}
