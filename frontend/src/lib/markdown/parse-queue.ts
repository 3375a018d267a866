/**
 * Spreading Markdown parsing over frames. A screen that mounts many uncached texts at once (a
 * long conversation opened cold) would otherwise parse, highlight and lay out all of them in one
 * frame. The views mounted in one uninterrupted run of script parse inline until the run has
 * taken `INLINE_BUDGET_MS`; the rest wait in a queue that works at most about `FRAME_BUDGET_MS`
 * per frame, views on screen first. Each waiting text takes two steps in two frames: its parse,
 * then its view's rendering with the parsed result.
 */

export const INLINE_BUDGET_MS = 8;
export const FRAME_BUDGET_MS = 6;

const now = () => performance.now();

let runStart: number | null = null;

/**
 * Whether a view rendering now may still parse inline. The first call of a run starts its clock;
 * the clock stops when the run ends (the next microtask), so each run gets the whole budget.
 */
export function inlineParseAllowed(): boolean {
  const t = now();
  if (runStart === null) {
    runStart = t;
    queueMicrotask(() => (runStart = null));
  }
  return t - runStart < INLINE_BUDGET_MS;
}

/** A queued parse: `parse` returns the step that shows its result. */
export type ParseJob = () => () => void;

interface Job {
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

// Running means of the two steps, so a batch stops before the step that would overrun it.
const mean = { parse: 0, show: 0 };

function timed(step: "parse" | "show", work: () => void) {
  const began = now();
  work();
  const took = now() - began;
  mean[step] = mean[step] === 0 ? took : mean[step] * 0.8 + took * 0.2;
}

function runBatch() {
  scheduled = false;
  const start = now();
  const left = () => FRAME_BUDGET_MS - (now() - start);
  let worked = false;
  // Texts parsed in an earlier frame show first (at least one per frame).
  for (const job of [...parsed]) {
    if (worked && left() < mean.show) break;
    forget(job);
    timed("show", job.show!);
    worked = true;
  }
  for (;;) {
    const job = nextJob();
    if (!job || (worked && left() < mean.parse)) break;
    if (job.visible === null && !job.waited && observer) {
      // The observer reports after the frame's layout: give it a frame to tell what is on screen.
      for (const other of waiting) other.waited = true;
      break;
    }
    waiting.delete(job);
    timed("parse", () => (job.show = job.parse()));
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
  const later = () => setTimeout(runBatch, 0);
  if (typeof requestAnimationFrame === "function" && document.visibilityState === "visible")
    requestAnimationFrame(later);
  else setTimeout(runBatch, 16);
}

/**
 * Queues `parse` for a later frame; `element` (the view's placeholder) tells whether it is on
 * screen. The returned function withdraws the job (the view went away or its text changed).
 */
export function queueParse(parse: ParseJob, element: Element | null): () => void {
  const job: Job = { parse, visible: null, element, waited: false, show: null };
  waiting.add(job);
  watchVisibility(job);
  schedule();
  return () => forget(job);
}
