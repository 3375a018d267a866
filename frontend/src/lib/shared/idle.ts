/**
 * Work for the page's idle moments. Where the engine has idle callbacks they decide. WebKitGTK,
 * the desktop client's own engine, has none: there a moment counts as idle in the task after a
 * painted frame, once no input has arrived for `QUIET_MS`, so a step never lands between a key
 * and the frame that shows it.
 */

/** How long after a key, a press, a wheel or a touch the page still counts as busy. */
export const QUIET_MS = 150;

const INPUTS = ["keydown", "pointerdown", "wheel", "touchstart"] as const;
let lastInput = -Infinity;
let listening = false;

function listen() {
  if (listening || typeof addEventListener !== "function") return;
  listening = true;
  const heard = () => (lastInput = performance.now());
  for (const type of INPUTS) addEventListener(type, heard, { capture: true, passive: true });
}

/**
 * Runs `run` in the task after the next frame the page paints, so what it renders lands in the
 * frame after. A hidden page paints no frames; a short timer stands in. Answers a cancel.
 */
export function afterFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame: number | undefined;
  const later = () => (timer = setTimeout(run, 0));
  if (typeof requestAnimationFrame === "function" && document.visibilityState === "visible")
    frame = requestAnimationFrame(later);
  else timer = setTimeout(run, 16);
  return () => {
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `run` in an idle moment, or once `timeoutMs` passed whatever the page does. Answers a
 * cancel.
 */
export function whenIdle(run: () => void, options: { timeoutMs?: number } = {}): () => void {
  const { timeoutMs } = options;
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(run, timeoutMs === undefined ? undefined : { timeout: timeoutMs });
    return () => cancelIdleCallback(id);
  }
  listen();
  const due = timeoutMs === undefined ? Infinity : performance.now() + timeoutMs;
  let cancel = () => {};
  const attempt = () => {
    cancel = afterFrame(() => {
      const now = performance.now();
      if (now - lastInput < QUIET_MS && now < due) attempt();
      else run();
    });
  };
  attempt();
  return () => cancel();
}
