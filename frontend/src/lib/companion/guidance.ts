/**
 * The companion's step-by-step guide: one session per goal. It captures the screen, asks the
 * service for the next step, points at it, watches what the user does and asks again until the
 * service says the task is done; then it returns to the main window or reopens the island.
 *
 * A session moves through one phase at a time (see `Phase`): preparing the first step, guiding,
 * showing the finished task; each phase owns the timers only it needs, and leaving it stops them.
 * The page draws `view()` and forwards the shell's events to the methods below. Every asynchronous
 * answer is checked against the session, the turn, the instruction and the screenshot it was asked
 * for before it changes anything.
 */
import { displayForPoint, signaturesUnchanged, isDeicticGoal, type Monitor } from "../guidance/capture";
import type { CapturedContext } from "../guidance/context";
import type { GuideAction, GuideDecision, GuideNextRequest } from "../guidance/guide-next";
import { hostOf, type GuidePack } from "../guidance/guide-service";
import type { PixelSource } from "../guidance/refine";
import type { Region } from "../guidance/region";
import { storageSet } from "../core/safe-storage";
import { inEnlargedTarget } from "./geometry";
import { storeCursorReport, takeGoalSeeds, takeSeed } from "./seeds";
import { TurnTracker } from "./turns";
import { SEED_GOAL, STOP_NOTICE } from "../keys/storage-keys";

/** Everything the guide reaches outside itself; the page passes the real ones. */
export interface GuidanceDeps {
  now(): number;
  uuid(): string;
  getAgentUserId(): Promise<string | null>;
  setGuidanceActive(active: boolean): Promise<void>;
  captureContext(): Promise<CapturedContext | null>;
  monitors(): Promise<Monitor[]>;
  guideNext(
    request: GuideNextRequest,
    onInstruction: (text: string) => void,
    onRegion: (region: Region | null) => void,
  ): Promise<GuideDecision>;
  guidePlan(
    goal: string,
    background: string,
    context: CapturedContext,
    reference: CapturedContext | null,
    userId: string,
    sessionId: string,
  ): Promise<unknown>;
  guidePack(context: CapturedContext, userId: string): Promise<GuidePack>;
  guideSummary(goal: string, history: string[], userId: string): Promise<string>;
  /** The accessibility search's region for the label, else `model`. */
  findAxTarget(label: string, model: Region | null): Promise<Region | null>;
  /** The text-recognition search's region on the screenshot, else `model`. */
  findOcrTarget(label: string, jpegBase64: string, model: Region | null): Promise<Region | null>;
  refineTarget(image: PixelSource, region: Region): Region | null;
  openUrl(url: string): Promise<unknown>;
  openApp(name: string): Promise<unknown>;
  focusMainWindow(): Promise<unknown>;
  closeCursorCompanion(): Promise<unknown>;
  openAgentIsland(): Promise<unknown>;
  startAxObserver(): Promise<unknown>;
  axChangeSeq(): Promise<number>;
  stopAxObserver(): Promise<unknown>;
  emit(event: string, payload?: unknown): Promise<void>;
  /** Called when a goal is accepted, so the greeting or walkthrough stops. */
  onGoalAccepted(): void;
}

export interface PlanProgress {
  step: number;
  of: number;
}

/** What the page draws. */
export interface GuidanceView {
  guiding: boolean;
  preparing: boolean;
  done: boolean;
  handOff: boolean;
  hidden: boolean;
  thinking: boolean;
  coach: boolean;
  instruction: string;
  why: string;
  status: string;
  warning: string;
  target: Region | null;
  progress: PlanProgress | null;
  /** The coach dock is over the bubble. */
  controlsShown: boolean;
}

export type UserAction = { kind: "mouse"; x: number; y: number } | { kind: "key" };

export const TIMES = {
  sameGoalMs: 2_000,
  revealLatestMs: 3_000,
  revealHiddenStepMs: 1_500,
  doneStopMs: 4_000,
  repeatActionTickMs: 700,
  actionDoneTickMs: 1_200,
  actionFailedTickMs: 300,
  replanSpacingMs: 8_000,
  recentActivityMs: 2_500,
  unchangedRetickMs: 650,
  activeTurnRetickMs: 300,
  afterChoreRecheckMs: 1_200,
  failedTurnRetickMs: 1_500,
  actedDuringTurnRetickMs: 250,
  pollTickMs: 1_500,
  userActionTickMs: 300,
  axPollMs: 300,
  axSpacingMs: 500,
  inactivityCheckMs: 15_000,
  inactivityStopMs: 180_000,
} as const;

const MAX_UNCHANGED_SKIPS = 4;
const MAX_AFTER_CHORE_RECHECKS = 4;
const MAX_REPLANS = 3;

export const MESSAGES = {
  signIn: "Sign in to Orrivale first.",
  noScreen: "I can't see the screen - check Screen Recording permission.",
  nothingToDo: "I couldn't work out what to do. Try rephrasing.",
  failed: "Something went wrong. Try again.",
  complete: "✓ Task complete",
  replanning: "Adjusting the plan…",
  rechecking: "Re-checking that spot…",
  lostSignIn: "Pelloch lost your sign-in - reopen Orrivale and sign in",
  unreachable: "Can't reach Pelloch - retrying",
  inactivity: "Pelloch cursor session stopped due to inactivity",
} as const;

interface Plan {
  subgoals: unknown[];
  cursor?: unknown;
  reference?: unknown;
}

function planWithSubgoals(value: unknown): Plan | null {
  if (!value || typeof value !== "object") return null;
  const subgoals = (value as { subgoals?: unknown }).subgoals;
  return Array.isArray(subgoals) && subgoals.length > 0 ? (value as Plan) : null;
}

/** "Step k of n" for a plan with n sub-goals, k = its cursor + 1 held to n. */
export function planProgress(plan: unknown): PlanProgress | null {
  const known = planWithSubgoals(plan);
  if (!known) return null;
  const of = known.subgoals.length;
  const cursor = typeof known.cursor === "number" && Number.isFinite(known.cursor) ? Math.floor(known.cursor) : 0;
  return { step: Math.max(1, Math.min(cursor + 1, of)), of };
}

const SIGN_IN_LOST = /(?<![\p{L}\p{N}_])(401|403)(?![\p{L}\p{N}_])/u;

/** The warning shown from the second failed turn in a row. */
export function turnWarning(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  return SIGN_IN_LOST.test(text) ? MESSAGES.lostSignIn : MESSAGES.unreachable;
}

const isWebUrl = (url: string) => {
  try {
    const { protocol } = new URL(url);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
};

const sameRegion = (a: Region | null, b: Region | null) =>
  a === b || (!!a && !!b && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h);

const trimmedText = (value: unknown) => (typeof value === "string" ? value.trim() : "");

interface LookAhead {
  instruction: string | null;
  targetLabel: string | null;
  region: Region | null;
  done: boolean;
}

type Timer = ReturnType<typeof setTimeout>;

/** What watches the user for a whole session: the poll, the accessibility counter, inactivity. */
interface Watch {
  intervals: ReturnType<typeof setInterval>[];
}

export type PhaseName = "idle" | "preparing" | "guiding" | "done";

/**
 * The session's phase. `preparing`: the first turn is out; in hand-off mode (`handOff`) the
 * island's animation still covers for it. `guiding`: steps are shown and the user watched, with
 * the next turn (`tick`) and the turn after a user action (`actionTick`) pending. `done`: the
 * finished task shows until `stop` ends the session.
 */
type Phase =
  | { name: "idle" }
  | { name: "preparing"; watch: Watch; handOff: boolean }
  | { name: "guiding"; watch: Watch; tick?: Timer; actionTick?: Timer }
  | { name: "done"; watch: Watch; stop: Timer };

/** The phases each phase may move to; every session ends in `idle`. */
export const PHASE_MOVES: Readonly<Record<PhaseName, readonly PhaseName[]>> = {
  idle: ["preparing"],
  preparing: ["guiding", "idle"],
  guiding: ["done", "idle"],
  done: ["idle"],
};

/**
 * Whether the overlay is still hidden behind the island's hand-off, with what reveals it: the
 * latest moment after the first step (`latest`) and the delay after a step lands unseen (`step`).
 */
type Overlay = { hidden: false } | { hidden: true; latest?: Timer; step?: Timer };

export class CompanionGuidance {
  private readonly listeners = new Set<() => void>();
  private snapshot: GuidanceView;
  private readonly turns = new TurnTracker();

  // The session.
  private goal = "";
  private background = "";
  private returnRoute = "";
  private sessionId = "";
  private userId: string | null = null;
  private coach = false;
  private instruction = "";
  private why = "";
  private history: string[] = [];
  private plan: Plan | null = null;
  private reference: CapturedContext | null = null;
  private lastSignature: number[] | null = null;
  private unchangedSkips = 0;
  private actedOnTarget = false;
  private lookAhead: LookAhead | null = null;
  private executed = new Set<string>();
  private afterChore: string | null = null;
  private afterChoreChecks = 0;
  private target: Region | null = null;
  private full: PixelSource | null = null;
  private pack: GuidePack | null = null;
  private packKey = "";
  private failures = 0;
  private warning = "";
  private status = "";
  private lastReplanAt = -Infinity;
  private replans = 0;
  private replanning = false;
  private lastActivity = 0;
  private decisionCount = 0;
  private phase: Phase = { name: "idle" };
  private overlay: Overlay = { hidden: false };
  private thinking = false;
  private userActedDuringTurn = false;
  private controlsShown = false;

  // The goal last accepted, to drop the same goal arriving twice.
  private lastGoal = "";
  private lastGoalAt = -Infinity;

  private axBaseline: number | null = null;
  private lastAxTrigger = -Infinity;
  private shownInstruction = "";

  constructor(private readonly deps: GuidanceDeps) {
    this.snapshot = this.build();
  }

  // ---- the page's side -------------------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  view(): GuidanceView {
    return this.snapshot;
  }

  /** The phase of the session (none: "idle"). */
  get phaseName(): PhaseName {
    return this.phase.name;
  }

  /** A session is open, in whatever phase. */
  private get inSession(): boolean {
    return this.phase.name !== "idle";
  }

  /** A session is open and its task not finished. */
  private get running(): boolean {
    return this.phase.name === "preparing" || this.phase.name === "guiding";
  }

  /**
   * Moves to `next`, stopping the timers of the phase left; the watch goes on from phase to phase
   * and ends with the session.
   */
  private enter(next: Phase): void {
    const from = this.phase;
    if (!PHASE_MOVES[from.name].includes(next.name)) {
      throw new Error(`companion guidance: no move from ${from.name} to ${next.name}`);
    }
    if (from.name === "guiding") {
      clearTimeout(from.tick);
      clearTimeout(from.actionTick);
    }
    if (from.name === "done") clearTimeout(from.stop);
    if (next.name === "idle" && from.name !== "idle") this.stopWatching(from.watch);
    this.phase = next;
  }

  private build(): GuidanceView {
    const shown = this.streamedShown();
    const phase = this.phase;
    return {
      guiding: phase.name !== "idle",
      preparing: phase.name === "preparing",
      done: phase.name === "done",
      handOff: phase.name === "preparing" && phase.handOff,
      hidden: this.overlay.hidden,
      thinking: this.thinking,
      coach: this.coach,
      instruction: shown,
      why: shown === this.instruction ? this.why : "",
      status: this.status,
      warning: this.warning,
      target: this.target,
      progress: phase.name === "done" ? null : planProgress(this.plan),
      controlsShown: this.controlsShown,
    };
  }

  private streamedShown(): string {
    return this.shownInstruction || this.instruction;
  }

  private changed(): void {
    const before = this.snapshot;
    this.snapshot = this.build();
    if (this.running && this.snapshot.instruction && this.snapshot.instruction !== before.instruction) {
      void this.deps.emit("companion-step").catch(() => {});
      const overlay = this.overlay;
      if (overlay.hidden && !overlay.step) {
        overlay.step = setTimeout(() => {
          overlay.step = undefined;
          if (!this.overlay.hidden) return;
          console.info("[Companion] revealing overlay - a step landed while still hidden");
          this.reveal();
        }, TIMES.revealHiddenStepMs);
      }
    }
    if (this.coach && this.inSession && !sameRegion(before.target, this.snapshot.target) && this.snapshot.target) {
      void this.deps.emit("companion-anchor", this.snapshot.target).catch(() => {});
    }
    for (const listener of this.listeners) listener();
  }

  // ---- goals -----------------------------------------------------------------------------------

  /** A goal from "companion-new-goal": its seed is removed first, as the event delivers it. */
  goalFromEvent(goal: unknown): void {
    takeSeed(SEED_GOAL);
    if (typeof goal === "string") void this.startGoal(goal, false);
  }

  /** A goal left in storage before the page loaded. */
  goalFromSeed(): void {
    const goal = takeSeed(SEED_GOAL);
    if (goal !== null) void this.startGoal(goal, false);
  }

  /** A goal typed into the page's own input (never hand-off mode). */
  goalFromInput(goal: string): void {
    void this.startGoal(goal, true);
  }

  private async startGoal(raw: string, typed: boolean): Promise<void> {
    const goal = raw.trim();
    if (!goal) return;
    const now = this.deps.now();
    if (goal === this.lastGoal && now - this.lastGoalAt < TIMES.sameGoalMs) return;
    this.lastGoal = goal;
    this.lastGoalAt = now;
    this.deps.onGoalAccepted();

    // A self-reveal seed is taken whichever way the goal came, so it never leaks into the next one.
    const seeds = takeGoalSeeds(now);
    this.clearSession();
    const handOff = !typed && !seeds.selfReveal;
    this.goal = goal;
    this.hideOverlay(handOff);
    this.coach = seeds.coach;
    this.background = seeds.background;
    this.returnRoute = seeds.returnRoute;
    this.sessionId = this.deps.uuid();
    this.lastActivity = now;
    void this.deps.setGuidanceActive(true);
    this.enter({ name: "preparing", watch: this.startWatching(), handOff });
    this.changed();

    const session = this.sessionId;
    const live = () => this.sessionId === session && this.inSession;
    const userId = await this.deps.getAgentUserId();
    if (!live()) return;
    this.userId = userId;
    if (!userId) return this.firstTurnFailed(MESSAGES.signIn);
    const context = await this.deps.captureContext();
    if (!live()) return;
    if (!context) return this.firstTurnFailed(MESSAGES.noScreen);
    this.keepContext(context);
    if (isDeicticGoal(goal)) this.reference = context;
    this.askPlan(context, userId);

    try {
      const decision = await this.deps.guideNext(
        this.request(context, { currentInstruction: null, history: [] }),
        (text) => {
          if (!live() || this.phase.name === "done") return;
          this.shownInstruction = text;
          this.endPreparing();
          this.changed();
        },
        (region) => {
          if (!live() || this.phase.name === "done") return;
          this.target = region;
          this.changed();
        },
      );
      if (!live()) return;
      if (!decision.instruction.trim() && !decision.action && !decision.done) {
        return this.firstTurnFailed(MESSAGES.nothingToDo);
      }
      this.lastSignature = context.signature;
      this.unchangedSkips = 0;
      this.status = "";
      this.endPreparing();
      this.applyDecision(decision, context);
    } catch {
      if (live()) this.firstTurnFailed(MESSAGES.failed);
    }
  }

  /**
   * The first turn gave nothing to show. Outside hand-off mode the session stays open with the
   * message. In hand-off mode nobody can see the message (the overlay is still hidden and stays
   * so), and a session left open there would keep the shell reporting the user's input and turn
   * the next Escape anywhere into a cancel that reopens the island: the session is reset instead.
   */
  private firstTurnFailed(message: string): void {
    if (this.phase.name === "preparing" && this.phase.handOff) {
      this.reset();
      return;
    }
    this.shownInstruction = "";
    this.status = message;
    if (this.phase.name === "preparing") this.enter({ name: "guiding", watch: this.phase.watch });
    this.changed();
  }

  private endPreparing(): void {
    if (this.phase.name !== "preparing") return;
    const { handOff, watch } = this.phase;
    this.enter({ name: "guiding", watch });
    if (handOff) {
      void this.deps.emit("companion-ready").catch(() => {});
      if (this.overlay.hidden) this.overlay.latest = setTimeout(() => this.reveal(), TIMES.revealLatestMs);
    }
  }

  /** "companion-deploy": the hand-off's animation ended; show at once. */
  deploy(): void {
    this.reveal();
  }

  private reveal(): void {
    if (!this.overlay.hidden) return;
    this.hideOverlay(false);
    this.changed();
  }

  /** Hides the overlay or shows it; showing it stops what would have revealed it. */
  private hideOverlay(hidden: boolean): void {
    if (this.overlay.hidden) {
      clearTimeout(this.overlay.latest);
      clearTimeout(this.overlay.step);
    }
    this.overlay = { hidden };
  }

  /** "companion-controls": the coach dock shows over the bubble (true) or went away. */
  setControlsShown(shown: boolean): void {
    this.controlsShown = shown === true;
    this.changed();
  }

  private request(
    context: CapturedContext,
    turn: Pick<GuideNextRequest, "currentInstruction" | "history"> & Partial<GuideNextRequest>,
  ): GuideNextRequest {
    return {
      goal: this.goal,
      context,
      userId: this.userId ?? "",
      plan: this.plan,
      sessionId: this.sessionId,
      coach: this.coach,
      background: this.background,
      ...turn,
    };
  }

  private keepContext(context: CapturedContext): void {
    this.full = context.full;
    const { app, url } = context.appContext;
    const key = `${app ?? ""}|${hostOf(url)}`;
    if (key === this.packKey || !this.userId) return;
    this.packKey = key;
    const session = this.sessionId;
    void this.deps.guidePack(context, this.userId).then((pack) => {
      if (this.sessionId === session && this.packKey === key) this.pack = pack;
    });
  }

  private askPlan(context: CapturedContext, userId: string): void {
    const session = this.sessionId;
    void this.deps
      .guidePlan(this.goal, this.background, context, this.reference, userId, session)
      .then((answer) => {
        const plan = planWithSubgoals(answer);
        if (!plan || this.sessionId !== session || !this.running) return;
        this.plan = plan;
        this.changed();
      })
      .catch(() => {});
  }

  // ---- decisions -------------------------------------------------------------------------------

  private applyDecision(decision: GuideDecision, context: CapturedContext, searchTarget = true): void {
    if (this.phase.name === "done") return;
    this.decisionCount += 1;
    const plan = planWithSubgoals(decision.plan);
    if (plan) {
      this.plan = plan;
    }
    this.lookAhead =
      !decision.done && !decision.action && (decision.nextInstruction || decision.nextDone)
        ? {
            instruction: decision.nextInstruction,
            targetLabel: decision.nextTargetLabel,
            region: decision.nextRegion,
            done: decision.nextDone,
          }
        : null;
    this.shownInstruction = "";

    if (decision.action) {
      this.runAction(decision.action);
      return;
    }
    if (decision.done) {
      if (this.phase.name !== "guiding") return;
      this.enter({
        name: "done",
        watch: this.phase.watch,
        stop: setTimeout(() => void this.stop(), TIMES.doneStopMs),
      });
      this.status = "";
      this.target = null;
      this.changed();
      return;
    }

    if (decision.diverged && this.plan) this.divergence(context);
    else this.replans = 0;

    const next = decision.instruction.trim();
    if (next && next !== this.instruction) {
      if (this.instruction) this.history.push(this.instruction);
      this.instruction = next;
      this.why = decision.why;
      this.actedOnTarget = false;
      this.controlsShown = false;
      this.markActivity();
      if (this.status !== MESSAGES.replanning) this.status = "";
    }
    this.target = decision.region ? this.refined(decision.region) : null;
    this.changed();
    if (searchTarget && decision.targetLabel) this.searchTarget(decision.targetLabel, decision.region, context);
  }

  private refined(region: Region): Region {
    if (!this.full) return region;
    try {
      return this.deps.refineTarget(this.full, region) ?? region;
    } catch {
      return region;
    }
  }

  private divergence(context: CapturedContext): void {
    if (this.replans >= MAX_REPLANS) {
      this.plan = null;
      return;
    }
    const now = this.deps.now();
    if (now - this.lastReplanAt < TIMES.replanSpacingMs || this.replanning || !this.userId) return;
    this.replans += 1;
    this.lastReplanAt = now;
    this.replanning = true;
    this.status = MESSAGES.replanning;
    const session = this.sessionId;
    void this.deps
      .guidePlan(this.goal, this.background, context, this.reference, this.userId, session)
      .then((answer) => {
        const plan = planWithSubgoals(answer);
        if (plan && this.sessionId === session && this.running) {
          this.plan = plan;
        }
      })
      .catch(() => {})
      .finally(() => {
        if (this.sessionId !== session) return;
        this.replanning = false;
        if (this.status === MESSAGES.replanning) this.status = "";
        this.changed();
      });
  }

  /** The accessibility search, else text recognition; applied only while nothing moved on. */
  private searchTarget(label: string, model: Region | null, context: CapturedContext): void {
    const decision = this.decisionCount;
    const session = this.sessionId;
    const full = this.full;
    const instruction = this.instruction;
    const stillSame = () =>
      decision === this.decisionCount &&
      session === this.sessionId &&
      full === this.full &&
      this.inSession &&
      instruction === this.instruction;
    void (async () => {
      let found: Region | null = null;
      if (this.pack?.groundingHints.ax !== "skip") {
        const ax = await this.deps.findAxTarget(label, model).catch(() => model);
        if (ax && !sameRegion(ax, model)) found = ax;
      }
      if (!found) {
        const jpeg = context.screens[0]?.b64;
        const ocr = jpeg ? await this.deps.findOcrTarget(label, jpeg, model).catch(() => model) : model;
        if (ocr && !sameRegion(ocr, model)) found = this.refined(ocr);
      }
      if (!found || !stillSame()) return;
      this.target = found;
      this.changed();
    })();
  }

  private runAction(action: GuideAction): void {
    this.instruction = "";
    this.why = "";
    const url = trimmedText(action.url);
    const app = trimmedText(action.app);
    const key = url ? `url:${url.toLowerCase()}` : `app:${app.toLowerCase()}`;
    if (this.executed.has(key)) {
      this.status = "";
      this.target = null;
      this.changed();
      this.schedule(TIMES.repeatActionTickMs);
      return;
    }
    this.executed.add(key);
    if (url && !isWebUrl(url)) {
      // Refused for good: a service that keeps asking for it is not obeyed again and again.
      this.status = "";
      this.target = null;
      this.changed();
      this.schedule(TIMES.repeatActionTickMs);
      return;
    }
    const label = trimmedText(action.label) || app || url;
    const entry = `Opened ${label}`;
    this.history.push(entry);
    this.status = `Opening ${label}…`;
    this.target = null;
    this.lastSignature = null;
    this.changed();
    const session = this.sessionId;
    const run = url
      ? this.deps.openUrl(url)
      : app
        ? this.deps.openApp(app)
        : Promise.reject(new Error("App name required"));
    void run.then(
      () => {
        if (this.sessionId !== session) return;
        this.markActivity();
        this.afterChore = label;
        this.afterChoreChecks = 0;
        this.schedule(TIMES.actionDoneTickMs);
      },
      () => {
        if (this.sessionId !== session) return;
        this.executed.delete(key);
        const at = this.history.lastIndexOf(entry);
        if (at >= 0) this.history.splice(at, 1);
        this.status = "";
        this.changed();
        this.schedule(TIMES.actionFailedTickMs);
      },
    );
  }

  // ---- ticks -----------------------------------------------------------------------------------

  /** The next turn in `ms`, replacing one already due; only while guiding. */
  private schedule(ms: number): void {
    const phase = this.phase;
    if (phase.name !== "guiding") return;
    clearTimeout(phase.tick);
    phase.tick = setTimeout(() => {
      phase.tick = undefined;
      void this.tick();
    }, ms);
  }

  /** One guidance turn after the first. */
  async tick(): Promise<void> {
    if (this.replanning || !this.running || !this.userId) return;
    if (!this.instruction && !this.afterChore) return;
    const turn = this.turns.begin(this.deps.now());
    if (turn === null) return;
    const session = this.sessionId;
    const current = () => this.turns.isCurrent(turn) && this.sessionId === session;
    this.userActedDuringTurn = false;
    try {
      const capturedAt = this.deps.now();
      const context = await this.deps.captureContext();
      if (!context || !current()) return;
      const captureMs = this.deps.now() - capturedAt;
      this.keepContext(context);
      const recentlyActive = this.deps.now() - this.lastActivity < TIMES.recentActivityMs;
      const unchanged = signaturesUnchanged(context.signature, this.lastSignature);
      const acted = this.actedOnTarget;
      this.actedOnTarget = false;
      if (!this.afterChore && !acted && this.unchangedSkips < MAX_UNCHANGED_SKIPS && unchanged) {
        this.unchangedSkips += 1;
        if (recentlyActive) this.schedule(TIMES.unchangedRetickMs);
        return;
      }
      this.unchangedSkips = 0;
      this.optimisticAdvance(unchanged, recentlyActive);

      this.thinking = true;
      this.changed();
      const before = this.instruction;
      const askedAt = this.deps.now();
      try {
        const decision = await this.deps.guideNext(
          this.request(context, {
            currentInstruction: this.instruction || null,
            history: [...this.history],
            afterChore: this.afterChore ?? "",
            actedOnTarget: acted,
          }),
          (text) => {
            if (!current() || this.phase.name === "done") return;
            this.shownInstruction = text;
            this.changed();
          },
          (region) => {
            if (!current() || this.phase.name === "done" || !region) return;
            this.target = region;
            this.changed();
          },
        );
        if (!current()) return;
        this.failures = 0;
        this.warning = "";
        console.debug(`[guide] capture=${captureMs}ms model=${this.deps.now() - askedAt}ms`);
        this.lastSignature = context.signature;
        this.applyDecision(decision, context);
        if (!this.afterChore && this.instruction === before && this.userActedDuringTurn) {
          this.schedule(TIMES.activeTurnRetickMs);
        }
        this.afterChoreCheck();
      } catch (error) {
        if (!current()) return;
        this.failures += 1;
        if (this.failures >= 2) this.warning = turnWarning(error);
        this.shownInstruction = "";
        this.changed();
        this.schedule(TIMES.failedTurnRetickMs);
      }
    } finally {
      if (current()) {
        this.thinking = false;
        this.turns.end(turn);
        this.changed();
        if (this.userActedDuringTurn) this.schedule(TIMES.actedDuringTurnRetickMs);
      }
    }
  }

  /** The user already moved on: show the step the service foresaw while it is asked again. */
  private optimisticAdvance(unchanged: boolean, recentlyActive: boolean): void {
    const ahead = this.lookAhead;
    if (!ahead?.instruction || ahead.done || this.afterChore || unchanged || !recentlyActive) return;
    if (ahead.instruction === this.instruction) return;
    const shown = ahead.instruction;
    this.shownInstruction = shown;
    this.target = ahead.region ? this.refined(ahead.region) : null;
    this.changed();
    if (!ahead.targetLabel || this.pack?.groundingHints.ax === "skip") return;
    const session = this.sessionId;
    void this.deps
      .findAxTarget(ahead.targetLabel, ahead.region)
      .then((region) => {
        if (region && this.sessionId === session && this.shownInstruction === shown) {
          this.target = region;
          this.changed();
        }
      })
      .catch(() => {});
  }

  /** After opening an application or page: wait for a step there, else ask the user to open it. */
  private afterChoreCheck(): void {
    if (!this.afterChore) return;
    if (this.instruction || this.phase.name === "done") {
      this.afterChore = null;
      return;
    }
    if (this.afterChoreChecks < MAX_AFTER_CHORE_RECHECKS) {
      this.afterChoreChecks += 1;
      this.schedule(TIMES.afterChoreRecheckMs);
      return;
    }
    const label = this.afterChore;
    this.afterChore = null;
    if (!this.instruction) {
      this.instruction = `Open ${label} manually`;
      this.why = "";
      this.status = "";
      this.markActivity();
      this.changed();
    }
  }

  // ---- advance and correction ------------------------------------------------------------------

  /** Native "companion-advance" or the coach's Next: skip to the step after this one. */
  async advance(): Promise<void> {
    if (!this.running || !this.instruction || !this.userId) return;
    const turn = this.turns.begin(this.deps.now());
    if (turn === null) return;
    const session = this.sessionId;
    const current = () => this.turns.isCurrent(turn) && this.sessionId === session;
    const instruction = this.instruction;
    const why = this.why;
    const history = [...this.history];
    const restore = () => {
      this.instruction = instruction;
      this.why = why;
      this.history = history;
      this.changed();
    };
    this.history.push(instruction);
    this.instruction = "";
    this.why = "";
    this.markActivity();
    this.changed();
    try {
      const context = await this.deps.captureContext();
      if (!current()) return;
      if (!context) return restore();
      this.keepContext(context);
      const decision = await this.deps.guideNext(
        this.request(context, { currentInstruction: null, history: [...this.history], forceAdvance: true }),
        () => {},
        () => {},
      );
      if (!current()) return;
      this.lastSignature = context.signature;
      this.applyDecision(decision, context);
    } catch {
      if (current()) restore();
    } finally {
      this.turns.end(turn);
    }
  }

  /** "companion-correct": the user says where the target really is. */
  async correct(hint: unknown): Promise<void> {
    const text = trimmedText(hint);
    if (!this.running || !text || !this.instruction || !this.userId) return;
    const session = this.sessionId;
    this.status = MESSAGES.rechecking;
    this.markActivity();
    this.changed();
    try {
      const context = await this.deps.captureContext();
      if (!context || this.sessionId !== session) return;
      this.keepContext(context);
      const decision = await this.deps.guideNext(
        this.request(context, { currentInstruction: this.instruction, history: [...this.history], correction: text }),
        () => {},
        () => {},
      );
      if (this.sessionId !== session) return;
      this.applyDecision(decision, context);
    } catch {
      /* the current step stays */
    } finally {
      if (this.sessionId === session && this.status === MESSAGES.rechecking) {
        this.status = "";
        this.changed();
      }
    }
  }

  // ---- watching the user -----------------------------------------------------------------------

  private markActivity(): void {
    this.lastActivity = this.deps.now();
  }

  /** Native "companion-user-action". */
  userAction(action: unknown): void {
    this.markActivity();
    if (this.turns.busy) this.userActedDuringTurn = true;
    const payload = (action ?? {}) as Partial<UserAction> & { x?: unknown; y?: unknown };
    if (payload.kind === "mouse" && typeof payload.x === "number" && typeof payload.y === "number") {
      this.checkClick(payload.x, payload.y);
    }
    const phase = this.phase;
    if (phase.name === "guiding" && this.instruction) {
      clearTimeout(phase.actionTick);
      phase.actionTick = setTimeout(() => void this.tick(), TIMES.userActionTickMs);
    }
  }

  private checkClick(x: number, y: number): void {
    const target = this.target;
    if (!this.running || !target) return;
    const instruction = this.instruction;
    void this.deps
      .monitors()
      .then((monitors) => {
        const display = displayForPoint(monitors, { x, y });
        if (!display || !(display.width > 0) || !(display.height > 0)) return;
        const point = { x: (x - display.x) / display.width, y: (y - display.y) / display.height };
        if (this.instruction === instruction && this.target && inEnlargedTarget(this.target, point)) {
          this.actedOnTarget = true;
        }
      })
      .catch(() => {});
  }

  private startWatching(): Watch {
    const watch: Watch = {
      intervals: [
        setInterval(() => {
          if (this.running && this.instruction) void this.tick();
        }, TIMES.pollTickMs),
        setInterval(() => void this.pollAx(), TIMES.axPollMs),
        setInterval(() => this.checkInactivity(), TIMES.inactivityCheckMs),
      ],
    };
    this.axBaseline = null;
    void this.deps.startAxObserver().catch(() => {});
    return watch;
  }

  private stopWatching(watch: Watch): void {
    for (const interval of watch.intervals) clearInterval(interval);
    watch.intervals = [];
    void this.deps.stopAxObserver().catch(() => {});
  }

  private async pollAx(): Promise<void> {
    if (!this.running) return;
    let seq: number;
    try {
      seq = await this.deps.axChangeSeq();
    } catch {
      return;
    }
    if (typeof seq !== "number" || !this.inSession) return;
    if (this.axBaseline === null) {
      this.axBaseline = seq;
      return;
    }
    const now = this.deps.now();
    if (seq === this.axBaseline || now - this.lastAxTrigger < TIMES.axSpacingMs) return;
    this.axBaseline = seq;
    this.lastAxTrigger = now;
    void this.tick();
  }

  private checkInactivity(): void {
    if (!this.running) return;
    if (this.deps.now() - this.lastActivity < TIMES.inactivityStopMs) return;
    // The notice is for the island; a session going back to the main window leaves none behind.
    if (!this.returnRoute) {
      storageSet(STOP_NOTICE, MESSAGES.inactivity);
    }
    void this.stop();
  }

  // ---- stopping --------------------------------------------------------------------------------

  /** Native "companion-cancel". */
  cancel(): void {
    if (this.inSession) void this.stop();
  }

  /** Ends the session: back to the main window with a report, or a fresh island. */
  async stop(): Promise<void> {
    const { goal, history, userId, returnRoute } = this;
    this.reset();
    if (returnRoute) {
      if (userId) {
        const summary = await this.deps.guideSummary(goal, history, userId).catch(() => "");
        storeCursorReport(returnRoute, summary);
      }
      await this.deps.focusMainWindow().catch((error) => console.warn("[Companion] focus main failed:", error));
      await this.deps.emit("pelloch-return-to", returnRoute).catch(() => {});
      await this.deps
        .closeCursorCompanion()
        .catch((error) => console.warn("[Companion] close after return failed:", error));
      return;
    }
    await this.deps.openAgentIsland().catch((error) => console.warn("[Companion] return to island failed:", error));
  }

  /** Ends the session without a stop (the Cmd+Option reset, a failed hand-off). */
  reset(): void {
    const wasActive = this.inSession || this.sessionId !== "";
    this.clearSession();
    this.changed();
    if (!wasActive) return;
    void this.deps.setGuidanceActive(false);
    void this.deps.emit("ghost-cursor-active", false).catch(() => {});
  }

  private clearSession(): void {
    if (this.phase.name !== "idle") this.enter({ name: "idle" });
    this.hideOverlay(false);
    this.turns.clear();
    this.goal = this.background = this.returnRoute = this.sessionId = "";
    this.userId = null;
    this.coach = false;
    this.instruction = this.why = this.status = this.warning = this.shownInstruction = "";
    this.history = [];
    this.plan = null;
    this.reference = null;
    this.lastSignature = null;
    this.unchangedSkips = 0;
    this.actedOnTarget = false;
    this.lookAhead = null;
    this.executed = new Set();
    this.afterChore = null;
    this.afterChoreChecks = 0;
    this.target = null;
    this.full = null;
    this.pack = null;
    this.packKey = "";
    this.failures = 0;
    this.lastReplanAt = -Infinity;
    this.replans = 0;
    this.replanning = false;
    this.thinking = this.userActedDuringTurn = this.controlsShown = false;
    this.axBaseline = null;
  }

  /** Stops every timer (the page unmounts). */
  dispose(): void {
    this.clearSession();
    this.listeners.clear();
  }
}
