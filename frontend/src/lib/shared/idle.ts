/**
 * Work for the page's idle moments. Where the engine has idle callbacks they decide. WebKitGTK,
 * the desktop client's own engine, has none: there a moment counts as idle in the task after a
 * painted frame, once no input has arrived for `QUIET_MS`, so a step never lands between a key
 * and the frame that shows it. In either engine a moment is not idle while some work spread over
 * frames holds the page busy (`holdIdle`): a long conversation's rows mounting, or texts waiting
 * for their turn to render; an idle step in one of those frames would make it long.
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

let holds = 0;

/** Marks the page busy until the returned function is called (once or more). */
export function holdIdle(): () => void {
  holds += 1;
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    holds -= 1;
  };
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
  const due = timeoutMs === undefined ? Infinity : performance.now() + timeoutMs;
  if (typeof requestIdleCallback === "function") {
    let id = 0;
    const ask = () => {
      const left = due - performance.now();
      id = requestIdleCallback(
        (deadline) => (holds === 0 || deadline.didTimeout || performance.now() >= due ? run() : ask()),
        Number.isFinite(left) ? { timeout: Math.max(0, left) } : undefined,
      );
    };
    ask();
    return () => cancelIdleCallback(id);
  }
  listen();
  let cancel = () => {};
  const attempt = () => {
    cancel = afterFrame(() => {
      const now = performance.now();
      if ((holds > 0 || now - lastInput < QUIET_MS) && now < due) attempt();
      else run();
    });
  };
  attempt();
  return () => cancel();
}
