/**
 * Spreading Markdown rendering over frames. A screen that mounts many uncached texts at once (a
 * long conversation opened cold) would otherwise parse, highlight and lay out all of them in one
 * frame. Of the views mounted in one uninterrupted run of script, the first renders its text at
 * once, and a few more while the run is expected to stay within `INLINE_BUDGET_MS`; the rest wait
 * in a queue that works at most about `FRAME_BUDGET_MS` per frame, views on screen first. Each
 * waiting text takes two steps in two frames: its parse, then its view's rendering with the parsed
 * result.
 */

import { afterFrame, holdIdle } from "../../lib/shared/idle";

export const INLINE_BUDGET_MS = 4;

/** Dispatched (bubbling) from a view whose text waited for its turn, once it shows the text. */
export const TEXT_SHOWN_EVENT = "orr-text-shown";

/** At most this many views of a run render at once; each one costs layout in the same frame. */
export const INLINE_VIEWS = 4;
export const FRAME_BUDGET_MS = 6;

/** What a view's text needs: the parser, or only its splitting into paragraphs. */
export type TextWork = "parse" | "plain";

const now = () => performance.now();

// Running means of each kind of work, in the queue's two steps; a kind not timed yet counts as
// too long for anything but the first view of a run.
interface Mean {
  value: number;
  known: boolean;
}
const means: Record<TextWork, Record<"parse" | "show", Mean>> = {
  parse: { parse: { value: 0, known: false }, show: { value: 0, known: false } },
  plain: { parse: { value: 0, known: false }, show: { value: 0, known: false } },
};
const expected = (mean: Mean) => (mean.known ? mean.value : Infinity);

function record(mean: Mean, took: number) {
  mean.value = mean.known ? mean.value * 0.8 + took * 0.2 : took;
  mean.known = true;
}

function timed<T>(mean: Mean, work: () => T): T {
  const began = now();
  const result = work();
  record(mean, now() - began);
  return result;
}

let run: { start: number; views: number } | null = null;

/**
 * Whether a view rendering now may render its text at once. The first view of a run always may;
 * a later one only while fewer than `INLINE_VIEWS` did and its work is expected to end within the
 * run's budget. The run ends at the next microtask, so each run starts afresh.
 */
export function renderNowAllowed(work: TextWork): boolean {
  const t = now();
  if (run === null) {
    run = { start: t, views: 0 };
    queueMicrotask(() => (run = null));
  }
  const allowed =
    run.views === 0 || (run.views < INLINE_VIEWS && t - run.start + expected(means[work].parse) < INLINE_BUDGET_MS);
  if (allowed) run.views += 1;
  return allowed;
}

/** Does a view's work at once (after `renderNowAllowed`), timing it for the estimates. */
export function workNow<T>(work: TextWork, job: () => T): T {
  return timed(means[work].parse, job);
}

/** A queued parse: `parse` returns the step that shows its result. */
export type ParseJob = () => () => void;

interface Job {
  work: TextWork;
  parse: ParseJob;
  /** Null until the observer has reported on the job's placeholder. */
  visible: boolean | null;
  element: Element | null;
  /** The job already waited a frame for that report. */
  waited: boolean;
  /** Set once parsed: the step left for the next frame. */
  show: (() => void) | null;
}

const waiting = new Set<Job>();
const parsed = new Set<Job>();
let scheduled = false;
// While texts wait, the page is not idle: a step of idle work would land in one of their frames.
let releaseIdle: (() => void) | null = null;
let observer: IntersectionObserver | null = null;
const jobOfElement = new WeakMap<Element, Job>();

function watchVisibility(job: Job) {
  if (!job.element || typeof IntersectionObserver === "undefined") return;
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const owner = jobOfElement.get(entry.target);
      if (owner) owner.visible = entry.isIntersecting;
    }
  });
  jobOfElement.set(job.element, job);
  observer.observe(job.element);
}

function forget(job: Job) {
  waiting.delete(job);
  parsed.delete(job);
  if (waiting.size === 0 && parsed.size === 0) {
    releaseIdle?.();
    releaseIdle = null;
  }
  if (job.element && observer) {
    observer.unobserve(job.element);
    jobOfElement.delete(job.element);
  }
}

/** The job to parse next: the first one on screen, else the first one queued. */
function nextJob(): Job | undefined {
  let first: Job | undefined;
  for (const job of waiting) {
    if (job.visible) return job;
    first ??= job;
  }
  return first;
}

function runBatch() {
  scheduled = false;
  const start = now();
  const left = () => FRAME_BUDGET_MS - (now() - start);
  let worked = false;
  // Texts parsed in an earlier frame show first (at least one per frame).
  for (const job of [...parsed]) {
    // A batch stops before the step that would overrun it.
    if (worked && left() < expected(means[job.work].show)) break;
    forget(job);
    timed(means[job.work].show, job.show!);
    worked = true;
  }
  for (;;) {
    const job = nextJob();
    if (!job || (worked && left() < expected(means[job.work].parse))) break;
    if (job.visible === null && !job.waited && observer) {
      // The observer reports after the frame's layout: give it a frame to tell what is on screen.
      for (const other of waiting) other.waited = true;
      break;
    }
    waiting.delete(job);
    job.show = timed(means[job.work].parse, job.parse);
    parsed.add(job);
    worked = true;
  }
  if (waiting.size > 0 || parsed.size > 0) schedule();
}

// One batch per frame: after the frame's painting starts (animation frame), in the task that
// follows it, so the batch's own rendering lands in the next frame. A hidden page has no frames,
// so a timer stands in.
function schedule() {
  if (scheduled) return;
  scheduled = true;
  afterFrame(runBatch);
}

/**
 * Queues `parse` for a later frame; `element` (the view's placeholder) tells whether it is on
 * screen. The returned function withdraws the job (the view went away or its text changed).
 */
export function queueParse(work: TextWork, parse: ParseJob, element: Element | null): () => void {
  const job: Job = { work, parse, visible: null, element, waited: false, show: null };
  waiting.add(job);
  releaseIdle ??= holdIdle();
  watchVisibility(job);
  schedule();
  return () => forget(job);
}
