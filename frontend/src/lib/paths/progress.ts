/**
 * What a path's lessons and milestones amount to for the learner: which lessons are finished,
 * which one is open next, the path's phase, and the stage list the path screens draw. A lesson's
 * finished-ness has one rule (`isFinished`), so the gates, the stage list and the lesson session
 * never disagree about a lesson the service marked "done" or "completed".
 */
import { encodePathSegment } from "../core/api-path";
import type { Checkpoint, PathDetail, LearningPathRecord } from "./records";
import { derivePathTitle } from "./title";

/** A lesson is finished when its status starts with "complete" or is "done". */
export function isFinished(checkpoint: Pick<Checkpoint, "status">): boolean {
  const status = checkpoint.status ?? "";
  return status.startsWith("complete") || status === "done";
}

export const isOpening = (checkpoint: Pick<Checkpoint, "kind">) => checkpoint.kind === "opening";

/** The link to a lesson of a path. */
export function sessionHref(pathId: string, checkpointId: string): string {
  return `/learn/v4/${encodePathSegment(pathId)}/session/${encodePathSegment(checkpointId)}`;
}

export type PathPhase = "error" | "forming" | "arriving" | "ready";

export function pathPhase(path: Pick<LearningPathRecord, "status" | "outline">): PathPhase {
  if (path.status === "error") return "error";
  if (path.status === "setup" || path.status === "questions" || path.status === "planning") {
    return (path.outline?.length ?? 0) > 0 ? "forming" : "arriving";
  }
  return "ready";
}

/** Still arriving, with no lesson written yet. */
export function isArrivingAndEmpty(detail: PathDetail): boolean {
  return pathPhase(detail.path) === "arriving" && detail.checkpoints.length === 0;
}

/** The opening lesson first, then the lessons by milestone and by place in it. */
export function lessonOrder(checkpoints: readonly Checkpoint[]): Checkpoint[] {
  return checkpoints.slice().sort((a, b) => {
    if (isOpening(a) !== isOpening(b)) return isOpening(a) ? -1 : 1;
    return a.batch_index - b.batch_index || a.order_index - b.order_index;
  });
}

export type LessonGate = "done" | "open" | "preparing" | "locked";

/** Each lesson's gate, by id: finished ones done, the first unfinished open (or preparing), the rest locked. */
export function computeLessonGates(checkpoints: readonly Checkpoint[]): Map<string, LessonGate> {
  const gates = new Map<string, LessonGate>();
  let reachedOpen = false;
  for (const checkpoint of lessonOrder(checkpoints)) {
    if (isFinished(checkpoint)) gates.set(checkpoint.id, "done");
    else if (reachedOpen) gates.set(checkpoint.id, "locked");
    else {
      reachedOpen = true;
      gates.set(checkpoint.id, checkpoint.reading_ready === false ? "preparing" : "open");
    }
  }
  return gates;
}

/** Whether the next lessons are still being written (and preparing has not failed). */
export function lessonsBeingPrepared(detail: PathDetail): boolean {
  if (detail.path.preparation_status === "failed") return false;
  return lessonOrder(detail.checkpoints)
    .filter((checkpoint) => !isFinished(checkpoint))
    .slice(0, 3)
    .some((checkpoint) => checkpoint.reading_ready === false);
}

export type StageState = "done" | "current" | "pending";

export interface StageItem {
  id: string;
  title: string;
  lure: string | null;
  done: boolean;
  href: string;
}

export interface Stage {
  kind: "opening" | "milestone";
  id: string;
  title: string;
  summary: string | null;
  state: StageState;
  /** Place among the milestones, from 1; 0 for the opening lesson. */
  number: number;
  items: StageItem[];
}

export interface PathView {
  title: string;
  coverImageUrl: string | null;
  phase: PathPhase;
  stages: Stage[];
  /** The opening lesson's link, when there is one and it can be read. */
  entryHref: string | null;
}

const ROMAN: Array<[number, string]> = [
  [10, "X"],
  [9, "IX"],
  [5, "V"],
  [4, "IV"],
  [1, "I"],
];

/** I to XII; larger numbers stay in digits. */
export function chapterNumeral(n: number): string {
  if (!Number.isInteger(n) || n < 1 || n > 12) return String(n);
  let rest = n;
  let out = "";
  for (const [value, glyph] of ROMAN) {
    while (rest >= value) {
      out += glyph;
      rest -= value;
    }
  }
  return out;
}

/** "Opening lesson", "Stage 2", or in the edition look "Chapter II". */
export function stageLabel(stage: Pick<Stage, "kind" | "number">, edition = false): string {
  if (stage.kind === "opening") return "Opening lesson";
  return edition ? `Chapter ${chapterNumeral(stage.number)}` : `Stage ${stage.number}`;
}

/** Milestones in their order. */
export function orderedOutline(path: Pick<LearningPathRecord, "outline">) {
  return (path.outline ?? []).slice().sort((a, b) => a.order_index - b.order_index);
}

/** Only the first item in the current state keeps it; later ones become pending. */
export function keepFirstCurrent<T extends { state: StageState }>(items: T[]): T[] {
  let seen = false;
  return items.map((item) => {
    if (item.state !== "current") return item;
    if (!seen) {
      seen = true;
      return item;
    }
    return { ...item, state: "pending" };
  });
}

function milestoneState(status: string): StageState {
  return status === "done" || status === "current" ? status : "pending";
}

export function buildPathView(detail: PathDetail): PathView {
  const { path, checkpoints } = detail;
  const opening = checkpoints.find(isOpening);
  const stages: Stage[] = [];
  if (opening) {
    stages.push({
      kind: "opening",
      id: opening.id,
      title: opening.title,
      summary: opening.lure ?? null,
      state: isFinished(opening) ? "done" : "current",
      number: 0,
      items: [],
    });
  }
  const lessons = lessonOrder(checkpoints.filter((checkpoint) => !isOpening(checkpoint)));
  orderedOutline(path).forEach((milestone, index) => {
    stages.push({
      kind: "milestone",
      id: milestone.id,
      title: milestone.title,
      summary: milestone.summary ?? null,
      state: milestoneState(milestone.status),
      number: index + 1,
      items: lessons
        .filter((lesson) => lesson.batch_index === milestone.order_index)
        .map((lesson) => ({
          id: lesson.id,
          title: lesson.title,
          lure: lesson.lure ?? null,
          done: isFinished(lesson),
          href: sessionHref(path.id, lesson.id),
        })),
    });
  });
  return {
    title: derivePathTitle(path),
    coverImageUrl: path.cover_image_url ?? null,
    phase: pathPhase(path),
    stages: keepFirstCurrent(stages),
    entryHref: opening && opening.reading_ready !== false ? sessionHref(path.id, opening.id) : null,
  };
}

/**
 * Whether the path is finished enough to be extended: a one-lesson path or one with an outline,
 * active or completed, not reworking, no milestone pending, and every lesson (at least one) done.
 */
export function canGoFurther(detail: PathDetail, reworking: boolean): boolean {
  const { path, checkpoints } = detail;
  if (path.scope !== "piece" && (path.outline?.length ?? 0) === 0) return false;
  if (path.status !== "active" && path.status !== "completed") return false;
  if (reworking) return false;
  if ((path.outline ?? []).some((milestone) => milestone.status === "pending")) return false;
  return checkpoints.length > 0 && checkpoints.every(isFinished);
}
