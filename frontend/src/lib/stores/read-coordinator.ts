/**
 * Keyed single-flight reads. `ensure` joins the read already running for a key; `refresh` asks
 * for fresh data: with a read running it makes that run read once more when it finishes (however
 * many refreshes arrive meanwhile) and hands back the same promise.
 */

interface Run<T> {
  promise: Promise<T>;
  read: () => Promise<T>;
  trailing: boolean;
  settled: boolean;
  stale: () => boolean;
}

export interface ReadCoordinator<T> {
  ensure(key: string, read: () => Promise<T>): Promise<T>;
  refresh(key: string, read: () => Promise<T>): Promise<T>;
  current(key: string): Promise<T> | undefined;
}

export function createReadCoordinator<T>(isStale: () => () => boolean): ReadCoordinator<T> {
  const runs = new Map<string, Run<T>>();

  const live = (key: string) => {
    const run = runs.get(key);
    return run && !run.settled && !run.stale() ? run : undefined;
  };

  function start(key: string, read: () => Promise<T>): Promise<T> {
    const run: Run<T> = { read, trailing: false, settled: false, stale: isStale(), promise: undefined as never };
    run.promise = (async () => {
      try {
        for (;;) {
          run.trailing = false;
          let outcome: { ok: true; value: T } | { ok: false; error: unknown };
          try {
            outcome = { ok: true, value: await run.read() };
          } catch (error) {
            outcome = { ok: false, error };
          }
          if (run.trailing && !run.stale()) continue;
          if (outcome.ok) return outcome.value;
          throw outcome.error;
        }
      } finally {
        run.settled = true;
        if (runs.get(key) === run) runs.delete(key);
      }
    })();
    runs.set(key, run);
    return run.promise;
  }

  return {
    ensure(key, read) {
      return live(key)?.promise ?? start(key, read);
    },
    refresh(key, read) {
      const run = live(key);
      if (!run) return start(key, read);
      run.read = read;
      run.trailing = true;
      return run.promise;
    },
    current(key) {
      return live(key)?.promise;
    },
  };
}
