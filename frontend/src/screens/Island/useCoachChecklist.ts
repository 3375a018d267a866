/**
 * The island's coach mode: the user's goal becomes a short checklist for the application on
 * screen, kept as the coach session that the companion's coach overlay reads too. While the
 * checklist stands, a loop watches the screen: once it has settled it asks which steps are done,
 * and it keeps the help options of the stored session fresh for the overlay.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { signaturesUnchanged } from "../../lib/guidance/capture";
import { captureContext } from "../../lib/guidance/context";
import {
  clearCoachSession,
  coachHelpOptions,
  coachProgress,
  coachSteps,
  loadCoachSession,
  saveCoachSession,
  type CoachStep,
} from "../../lib/guidance/guide-service";
import { getAgentUserId } from "../../lib/guidance/native";

export const PROGRESS_TICK_MS = 3_000;
export const PROGRESS_MAX_TICKS = 200;
const PROGRESS_ATTEMPTS = 2;

export const COACH_ERRORS = {
  signIn: "Sign in to Orrivale first.",
  screen: "I can't see your screen - check Screen Recording permission.",
  failed: "I couldn't draft a checklist just now. Try again in a moment.",
};

export interface ChecklistStep extends CoachStep {
  detail?: string;
}

/** The checklist's steps as the service gave them: an id and a title each, a detail if any. */
export function checklistStepsOf(list: readonly unknown[]): ChecklistStep[] {
  const steps: ChecklistStep[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    const { id, title, detail } = item as Record<string, unknown>;
    if (id == null || title == null) continue;
    const step: ChecklistStep = { id: String(id), title: String(title) };
    if (typeof detail === "string" && detail) step.detail = detail;
    steps.push(step);
  }
  return steps;
}

/** What the island clears when a checklist starts: its input, the collapse and the proposal. */
export interface ChecklistHost {
  clearForChecklist: () => void;
}

export function useCoachChecklist(host: ChecklistHost) {
  const [coachOn, setCoachOnState] = useState(false);
  const [steps, setSteps] = useState<ChecklistStep[]>([]);
  const [interpretation, setInterpretation] = useState("");
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [doneIds, setDoneIds] = useState<string[]>([]);

  // A newer checklist (or clearing) makes the answers of an older run stale.
  const run = useRef(0);
  const doneRef = useRef<string[]>([]);
  const userRef = useRef<string | null>(null);
  const sessionRef = useRef("");
  const hostRef = useRef(host);
  hostRef.current = host;

  const setDone = useCallback((next: string[]) => {
    doneRef.current = next;
    setDoneIds(next);
  }, []);

  const clear = useCallback(() => {
    run.current++;
    clearCoachSession();
    setSteps([]);
    setInterpretation("");
    setError(null);
    setLoading(false);
    setDone([]);
  }, [setDone]);

  const start = useCallback(
    async (text: string) => {
      const goal = text.trim();
      if (!goal) return;
      const mine = ++run.current;
      const current = () => run.current === mine;
      // Coach mode asks for one checklist: the next prompt is a question again.
      setCoachOnState(false);
      hostRef.current.clearForChecklist();
      setError(null);
      setSteps([]);
      setInterpretation("");
      setDone([]);
      setLoading(true);
      try {
        const userId = await getAgentUserId();
        if (!current()) return;
        if (!userId) {
          setError(COACH_ERRORS.signIn);
          return;
        }
        const context = await captureContext();
        if (!current()) return;
        if (!context) {
          setError(COACH_ERRORS.screen);
          return;
        }
        userRef.current = userId;
        sessionRef.current = crypto.randomUUID();
        const result = await coachSteps(
          goal,
          context,
          userId,
          sessionRef.current,
          (streamed) => {
            if (current()) setInterpretation(streamed);
          },
          (step) => {
            if (!current()) return;
            setSteps((list) => (list.some((s) => s.id === step.id) ? list : [...list, step]));
          },
        );
        if (!current()) return;
        setSteps(checklistStepsOf(result.steps));
        setInterpretation(result.interpretation);
        saveCoachSession({ goal, interpretation: result.interpretation, steps: result.steps });
        void coachHelpOptions(goal, result.steps, null, context, userId, sessionRef.current).then((options) => {
          if (!current() || options.length === 0) return;
          saveCoachSession({
            goal,
            interpretation: result.interpretation,
            steps: result.steps,
            options,
            sig: context.signature,
          });
        });
      } catch (failure) {
        if (!current()) return;
        console.warn("[AgentIsland] Coach steps failed:", failure);
        setError(COACH_ERRORS.failed);
      } finally {
        if (current()) setLoading(false);
      }
    },
    [setDone],
  );

  const setCoachOn = useCallback(
    (on: boolean) => {
      setCoachOnState(on);
      if (!on) clear();
    },
    [clear],
  );

  /** Runs the stored checklist's goal again against the screen as it is now. */
  const refresh = useCallback(() => {
    const goal = loadCoachSession()?.goal;
    if (goal) void start(goal);
  }, [start]);

  // The progress loop of one step list.
  useEffect(() => {
    if (steps.length === 0) return;
    const mine = run.current;
    let ticks = 0;
    let previous: number[] | null = null;
    let settledOn: number[] | null = null;
    let attempts = 0;
    let progressInFlight = false;
    let optionsInFlight = false;
    let optionsFor: number[] | null = null;
    const tick = async () => {
      const session = loadCoachSession();
      if (!session) return;
      const context = await captureContext();
      const userId = userRef.current;
      if (!context || !userId || run.current !== mine) return;
      const signature = context.signature;
      const settled = previous !== null && signaturesUnchanged(previous, signature);
      const optionsStale = optionsFor === null || !signaturesUnchanged(optionsFor, signature);
      if (settled && (settledOn === null || !signaturesUnchanged(settledOn, signature))) {
        settledOn = signature;
        attempts = 0;
      }
      const askedFor = settledOn;
      if (
        settled &&
        steps.some((s) => !doneRef.current.includes(s.id)) &&
        !progressInFlight &&
        attempts < PROGRESS_ATTEMPTS
      ) {
        progressInFlight = true;
        void coachProgress(session.goal, session.steps ?? [], doneRef.current, context, userId, sessionRef.current)
          .then((found) => {
            if (found === null || run.current !== mine) return;
            if (settledOn === askedFor) attempts = found.length > 0 ? PROGRESS_ATTEMPTS : attempts + 1;
            const added = found.filter((id, i) => !doneRef.current.includes(id) && found.indexOf(id) === i);
            if (added.length > 0) setDone([...doneRef.current, ...added]);
          })
          .finally(() => {
            progressInFlight = false;
          });
      }
      if (settled && optionsStale && !optionsInFlight) {
        optionsInFlight = true;
        void coachHelpOptions(session.goal, session.steps ?? [], null, context, userId, sessionRef.current)
          .then((options) => {
            if (options.length === 0 || run.current !== mine) return;
            const latest = loadCoachSession() ?? session;
            const { at: _at, ...kept } = latest;
            saveCoachSession({ ...kept, options, sig: signature });
            optionsFor = signature;
          })
          .finally(() => {
            optionsInFlight = false;
          });
      }
      previous = signature;
    };
    const timer = setInterval(() => {
      if (++ticks > PROGRESS_MAX_TICKS) {
        clearInterval(timer);
        return;
      }
      void tick().catch(() => {});
    }, PROGRESS_TICK_MS);
    return () => clearInterval(timer);
  }, [steps, setDone]);

  useEffect(() => () => void run.current++, []);

  const shown = steps.length > 0 || loading || error !== null;
  return { coachOn, setCoachOn, start, refresh, clear, steps, interpretation, loading, error, doneIds, shown };
}

export type CoachChecklistState = ReturnType<typeof useCoachChecklist>;
