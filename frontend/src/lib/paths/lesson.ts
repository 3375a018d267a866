/**
 * The rules of a lesson as the page reads it: beats merged by id and kept in order, whether more
 * beats are expected, the grouping of beats into scenes, and how the time spent on a scene is
 * shared among its reading beats. Everything here is plain data in, plain data out.
 */
import type { Beat } from "./records";

/** Beats after which the service is still writing. */
const WRITING_TYPES: ReadonlySet<string> = new Set(["hook", "teach", "example", "research"]);
const PROSE_TYPES: ReadonlySet<string> = new Set(["hook", "teach", "example"]);
const PRACTICE_TYPES: ReadonlySet<string> = new Set(["interactive", "check"]);
/** Beats whose time is the learner's work, not reading. */
const WORK_TYPES: ReadonlySet<string> = new Set(["check", "sandbox_task", "voice_checkin", "interactive"]);
/** Most words a prose scene may hold for a check or widget to join it. */
export const SHORT_PROSE_WORDS = 120;

export const byOrder = (a: Beat, b: Beat) => a.order_index - b.order_index;

/** `beats` with each of `incoming` inserted or put in place of the beat of the same id, in order. */
export function mergeBeats(beats: readonly Beat[], incoming: readonly Beat[]): Beat[] {
  const byId = new Map(beats.map((b) => [b.id, b]));
  for (const beat of incoming) if (beat && typeof beat.id === "string") byId.set(beat.id, beat);
  return [...byId.values()].sort(byOrder);
}

/** Whether a beat of this type means more are on the way. */
export const beatAwaitsMore = (type: string) => WRITING_TYPES.has(type);

/** More beats are expected: the service's word when there are none, else by the last beat's type. */
export function waitingFor(beats: readonly Beat[], serviceSays: boolean): boolean {
  if (beats.length === 0) return serviceSays;
  return beatAwaitsMore(beats[beats.length - 1]!.type);
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function wordCount(markdown: string): number {
  return markdown.split(/\s+/).filter(Boolean).length;
}

interface Widget {
  kind?: unknown;
  config?: Record<string, unknown>;
}

export function widgetOf(beat: Beat): Widget | null {
  const widget = beat.payload?.widget;
  return widget && typeof widget === "object" ? (widget as Widget) : null;
}

/** A custom figure drawn as part of the text rather than worked with. */
export function isStillFigure(beat: Beat): boolean {
  const widget = widgetOf(beat);
  return beat.type === "interactive" && widget?.kind === "custom" && widget.config?.still === true;
}

export type SceneKind = "spark" | "lab" | "challenge" | "teach-back" | "landing" | "read";

export interface SceneBeat {
  beat: Beat;
  /** Place in the lesson's sorted beats. */
  index: number;
}

export interface Scene {
  id: string;
  kind: SceneKind;
  label: string;
  beats: SceneBeat[];
}

function sceneKind(beat: Beat): SceneKind {
  switch (beat.type) {
    case "hook":
      return "spark";
    case "interactive":
    case "example":
      return "lab";
    case "sandbox_task":
    case "check":
      return "challenge";
    case "voice_checkin":
      return "teach-back";
    case "recap":
      return "landing";
    default:
      return "read";
  }
}

const HEADING = /^ {0,3}#{1,3}[ \t]+(.+?)[ \t#]*$/m;

/** The first heading of level 1 to 3 in a beat's text, with emphasis marks removed. */
export function headingOf(beat: Beat): string | null {
  for (const key of ["markdown", "intro_md"]) {
    const match = HEADING.exec(text(beat.payload?.[key]));
    if (match) {
      const label = match[1]!.replace(/[*_`]/g, "").trim();
      if (label) return label;
    }
  }
  return null;
}

export function fallbackLabel(checkpoint: { title?: string | null; kind?: string } | null | undefined): string {
  if (checkpoint?.title) return checkpoint.title;
  return checkpoint?.kind === "opening" ? "Preface" : "Lesson";
}

function isShortProse(scene: SceneBeat[]): boolean {
  let words = 0;
  for (const { beat } of scene) {
    if (!PROSE_TYPES.has(beat.type)) return false;
    words += wordCount(text(beat.payload?.markdown));
  }
  return words <= SHORT_PROSE_WORDS;
}

/** The lesson's beats grouped into the scenes the learner pages through. */
export function buildScenes(beats: readonly Beat[], fallback: string): Scene[] {
  const groups: SceneBeat[][] = [];
  const sorted = beats.slice().sort(byOrder);
  sorted.forEach((beat, index) => {
    const previous = groups[groups.length - 1];
    let joins = false;
    if (previous) {
      const last = previous[previous.length - 1]!.beat;
      if (isStillFigure(beat)) {
        joins = PROSE_TYPES.has(last.type) && !previous.some((b) => isStillFigure(b.beat));
      } else if (PRACTICE_TYPES.has(beat.type)) {
        joins = isShortProse(previous);
      } else if (PROSE_TYPES.has(beat.type)) {
        joins = isStillFigure(sorted[index - 1]!);
      }
    }
    if (joins && previous) previous.push({ beat, index });
    else groups.push([{ beat, index }]);
  });
  return groups.map((group) => {
    const lead = group.find((b) => !isStillFigure(b.beat)) ?? group[0]!;
    let label = fallback;
    for (const { beat } of group) {
      const heading = headingOf(beat);
      if (heading) {
        label = heading;
        break;
      }
    }
    return { id: `scene-${group[0]!.beat.id}`, kind: sceneKind(lead.beat), label, beats: group };
  });
}

/** The index of the scene holding the beat, or 0. */
export function sceneIndexOf(scenes: readonly Scene[], beatId: string | null): number {
  if (!beatId) return 0;
  const at = scenes.findIndex((s) => s.beats.some((b) => b.beat.id === beatId));
  return at < 0 ? 0 : at;
}

/**
 * The seconds spent on a scene shared among its reading beats in proportion to their estimated
 * reading time (equally when none has one). Work beats get none.
 */
export function dwellShares(scene: Scene, seconds: number): Array<{ beatId: string; seconds: number }> {
  const reading = scene.beats.map((b) => b.beat).filter((b) => !WORK_TYPES.has(b.type));
  if (reading.length === 0 || !(seconds > 0)) return [];
  const estimates = reading.map((b) => Math.max(0, Number(b.est_seconds) || 0));
  const total = estimates.reduce((a, b) => a + b, 0);
  return reading.map((beat, i) => ({
    beatId: beat.id,
    seconds: total > 0 ? (seconds * estimates[i]!) / total : seconds / reading.length,
  }));
}

/** The checkpoint kind that is an ordinary lesson; anything else is the opening. */
export const isLessonKind = (kind: string | undefined) => kind === "lesson";

export function isCheckpointComplete(status: string | null | undefined): boolean {
  return typeof status === "string" && status.startsWith("complete");
}

/** Beats where the learner can highlight and note passages. */
export const ANNOTATABLE_TYPES: ReadonlySet<string> = new Set(["hook", "teach", "example", "interactive"]);

/** Beats the edition look frames as numbered figures (still figures are part of the text). */
const FIGURE_TYPES: ReadonlySet<string> = new Set([
  "check",
  "interactive",
  "sandbox_task",
  "voice_checkin",
  "research",
]);

/** Each practice beat's figure number, counted from 1 across all scenes in reading order. */
export function figureNumbers(scenes: readonly Scene[]): Map<string, number> {
  const numbers = new Map<string, number>();
  for (const scene of scenes)
    for (const { beat } of scene.beats)
      if (FIGURE_TYPES.has(beat.type) && !isStillFigure(beat)) numbers.set(beat.id, numbers.size + 1);
  return numbers;
}
