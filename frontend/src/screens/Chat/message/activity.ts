/**
 * What the activity line says while the assistant works on a reply: its intent (or "Thinking it
 * through"), an aside naming the running tool, and the kind of work, and the pacing that keeps the
 * shown lines from flickering.
 */
import type { ToolEntry, TranscriptMessage } from "../../../lib/conversations/types";

export type ActivityState = "listening" | "searching" | "shaping" | "solving";

export interface Activity {
  intent: string;
  concrete: boolean;
  aside: string | null;
  state: ActivityState;
}

export const DEFAULT_INTENT = "Thinking it through";

const SEARCHING = new Set([
  "web_research",
  "start_task",
  "research_browser",
  "video_review",
  "saved_context",
  "conversation_history",
  "pursuit_history",
  "learning_history",
  "learning_network",
  "find_people",
  "find_someone",
  "check_intros",
  "read_pursuit_email",
]);
const SHAPING = new Set([
  "propose_path",
  "create_learning_path",
  "steer_path",
  "refine_path",
  "submit_route",
  "edit_route",
  "record_progress",
  "create_lesson",
  "create_pursuit",
  "create_capture",
  "create_artifact",
  "make_video",
  "narrate",
  "draft_email",
  "start_voice_session",
  "complete_setup",
  "complete_intro",
  "take_the_call",
]);

const isRunning = (t: ToolEntry) => t.status !== "completed" && t.status !== "failed" && t.status !== "error";

export function stateOfTool(tool: string | null): ActivityState {
  if (!tool) return "listening";
  if (SEARCHING.has(tool)) return "searching";
  if (SHAPING.has(tool)) return "shaping";
  return "solving";
}

/** The activity of a working reply; null when the reply has text and no tool runs. */
export function activityOf(
  message: Pick<TranscriptMessage, "content" | "tools" | "intent"> | null | undefined,
): Activity | null {
  const tools = message?.tools ?? [];
  const last = tools.at(-1);
  const running = last && isRunning(last) ? last : null;
  if (message?.content.trim() && !running) return null;
  const intent = message?.intent?.trim();
  let aside: string | null = null;
  if (running) {
    const label = (running.label ?? "").trim();
    aside = label ? label[0]!.toLowerCase() + label.slice(1) : "working on this";
  }
  return { intent: intent || DEFAULT_INTENT, concrete: !!intent, aside, state: stateOfTool(running?.tool ?? null) };
}

export interface PaceRules {
  minMs: number;
  perWordMs: number;
  staleMs: number;
}

export const INTENT_PACE: PaceRules = { minMs: 3_000, perWordMs: 300, staleMs: 12_000 };
export const ASIDE_PACE: PaceRules = { minMs: 2_000, perWordMs: 0, staleMs: 1_500 };

/** How long a line stays before another may replace it. */
export function holdMs(line: string, rules: PaceRules): number {
  const words = line.split(/\s+/).filter(Boolean).length;
  return rules.minMs + rules.perWordMs * Math.max(0, words - 5);
}

/**
 * One paced line. `target` is what should show now (null clears at once); a concrete line is
 * remembered and keeps showing for `staleMs` after a non-concrete target replaces it.
 */
export class LinePacer {
  private shown: string | null = null;
  private shownAt = 0;
  private pending: { line: string; concrete: boolean } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private concreteLine: string | null = null;
  private concreteEndedAt: number | null = null;

  constructor(
    private readonly rules: PaceRules,
    private readonly onShow: (line: string | null) => void,
    private readonly now: () => number = Date.now,
  ) {}

  set(target: string | null, concrete = true): void {
    if (target === null) {
      this.clearTimer();
      this.pending = null;
      this.concreteLine = null;
      this.concreteEndedAt = null;
      this.show(null);
      return;
    }
    if (concrete) {
      this.concreteLine = target;
      this.concreteEndedAt = null;
    } else if (this.concreteLine !== null) {
      this.concreteEndedAt ??= this.now();
      if (this.now() - this.concreteEndedAt < this.rules.staleMs) {
        // The remembered line goes on; look again once it turns stale.
        this.schedule(this.rules.staleMs - (this.now() - this.concreteEndedAt), target, concrete);
        return;
      }
      this.concreteLine = null;
    }
    if (target === this.shown) {
      this.clearTimer();
      this.pending = null;
      return;
    }
    const wait = this.shown === null ? 0 : holdMs(this.shown, this.rules) - (this.now() - this.shownAt);
    if (wait <= 0) {
      this.clearTimer();
      this.pending = null;
      this.show(target);
    } else this.schedule(wait, target, concrete);
  }

  stop(): void {
    this.clearTimer();
  }

  private schedule(wait: number, line: string, concrete: boolean): void {
    this.pending = { line, concrete };
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      const next = this.pending;
      this.pending = null;
      if (next) this.set(next.line, next.concrete);
    }, wait);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private show(line: string | null): void {
    if (line === this.shown) return;
    this.shown = line;
    this.shownAt = this.now();
    this.onShow(line);
  }
}
