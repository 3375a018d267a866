/**
 * Runs `tick` on a task of its own and again `everyMs` after each run settles (never two runs at
 * once), until the returned function stops it. `tick` is handed whether it is still wanted, so a
 * run stopped part-way can skip what is left; a run that fails does not end the loop.
 */
export function repeatAfterSettle(everyMs: number, tick: (live: () => boolean) => Promise<void>): () => void {
  let live = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const isLive = () => live;
  const run = async () => {
    try {
      await tick(isLive);
    } catch {
      /* the next run tries again */
    }
    if (live) timer = setTimeout(run, everyMs);
  };
  timer = setTimeout(run, 0);
  return () => {
    live = false;
    clearTimeout(timer);
  };
}
