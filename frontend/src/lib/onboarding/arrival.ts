// The arrival after the plan review: the first path just made, refined by talking to the
// assistant. What the path's events and the steer answers do to the conversation lives here.
import type { StreamEvent } from "../events/event-stream";
import type { SteerAnswer } from "../paths/records";

export const ARRIVAL_OPENING =
  "First draft complete. Based on what you want to learn and what you know so far, here's a path that will take you through the gaps you have, and then build on that to reach your goal. Any feedback on how you'd like to improve it?";
export const STEER_ANSWER_DEFAULT = "On it - I'm folding that into the plan.";
export const STEER_SEND_FAILED = "That didn't go through - tell me again?";
export const STEER_FAILED_DEFAULT = "That reshape didn't take - tell me again?";

const RELOADS = new Set(["lp4:path_version", "lp4:outline", "lp4:batch", "lp4:status", "lp4:claim"]);
const SETTLES = new Set(["lp4:path_version", "lp4:batch", "lp4:outline"]);

export interface ArrivalEventEffect {
  /** True: a re-plan is under way; false: it ended; undefined: unchanged. */
  reworking?: boolean;
  /** What the assistant says about it. */
  say?: string;
  reload: boolean;
}

const reasonOf = (event: StreamEvent | SteerAnswer) => {
  const reason = (event as { reason?: unknown }).reason;
  return typeof reason === "string" ? reason.trim() : "";
};

export function arrivalOnEvent(event: StreamEvent): ArrivalEventEffect {
  const type = typeof event.type === "string" ? event.type : "";
  const effect: ArrivalEventEffect = { reload: RELOADS.has(type) };
  if (SETTLES.has(type)) effect.reworking = false;
  if (type === "lp4:steer" && event.tier === 2) {
    if (event.status === "working") effect.reworking = true;
    else if (event.status === "failed") {
      effect.reworking = false;
      effect.say = reasonOf(event) || STEER_FAILED_DEFAULT;
    } else if (event.status === "adapted") {
      const reason = reasonOf(event);
      if (reason) effect.say = reason;
    }
  }
  return effect;
}

/** The assistant's answer to a sent refinement, and whether a re-plan started. */
export function arrivalOnSteer(answer: SteerAnswer): { say: string; reworking: boolean } {
  return {
    say: reasonOf(answer) || STEER_ANSWER_DEFAULT,
    reworking: answer.tier === 2 && answer.status !== "declined",
  };
}

/** The link that asks others to learn the path too. */
export function learnTogetherLink(origin: string, pathId: string): string {
  return `${origin.replace(/\/+$/, "")}/join?path=${encodeURIComponent(pathId)}`;
}

export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
