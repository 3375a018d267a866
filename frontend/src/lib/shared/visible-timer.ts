/**
 * A timeout that counts only the time the page is visible: hiding the page pauses it, showing it
 * again resumes it with the time that was left. `cancel` stops it for good.
 */
export interface VisibleTimerPage {
  hidden(): boolean;
  onVisibilityChange(listener: () => void): () => void;
  now(): number;
}

const documentPage: VisibleTimerPage = {
  hidden: () => document.visibilityState === "hidden",
  onVisibilityChange: (listener) => {
    document.addEventListener("visibilitychange", listener);
    return () => document.removeEventListener("visibilitychange", listener);
  },
  now: () => Date.now(),
};

export function visibleTimeout(run: () => void, ms: number, page: VisibleTimerPage = documentPage): () => void {
  let left = ms;
  let startedAt = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let done = false;
  const start = () => {
    if (done || timer !== null) return;
    startedAt = page.now();
    timer = setTimeout(() => {
      timer = null;
      done = true;
      stop();
      run();
    }, left);
  };
  const pause = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    left = Math.max(0, left - (page.now() - startedAt));
  };
  const stop = page.onVisibilityChange(() => (page.hidden() ? pause() : start()));
  if (!page.hidden()) start();
  return () => {
    done = true;
    pause();
    stop();
  };
}
