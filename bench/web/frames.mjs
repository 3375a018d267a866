// Frame lengths as the web benchmarks read them, whichever engine runs the page.

/**
 * Runs in the page: records the time between animation frames until `window.__stopWatch()`,
 * which ends the recording and answers the lengths.
 */
export function watchFramesInPage() {
  const frames = [];
  let last = performance.now();
  let on = true;
  const tick = (now) => {
    frames.push(now - last);
    last = now;
    if (on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__stopWatch = () => {
    on = false;
    return frames;
  };
  return true;
}

/** The count, longest, 95th percentile and number over 32 ms of a phase's frame lengths. */
export function frameSummary(frames) {
  const sorted = [...frames].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    frames: frames.length,
    longest_ms: +sorted.at(-1).toFixed(1),
    p95_ms: +pick(0.95).toFixed(1),
    over_32ms: frames.filter((f) => f > 32).length,
  };
}
