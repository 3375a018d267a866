/**
 * Switches whose change shows at once and is sent one at a time: the service's answer replaces
 * the values, a failure puts the switch back and says so. Nothing can be changed before the
 * values loaded or while a change is on its way.
 */
import { useCallback, useEffect, useRef, useState } from "react";

export function useOptimisticSwitches<T extends object>({
  load,
  save,
  failed,
  revision = 0,
}: {
  load: () => Promise<T>;
  /** Read again whenever this moves. */
  revision?: number;
  /** Sends one change; resolves to the values to show afterwards. */
  save: (key: keyof T, value: boolean, next: T) => Promise<T>;
  failed: string;
}) {
  const [values, setValues] = useState<T | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const calls = useRef({ load, save });
  calls.current = { load, save };

  const reload = useCallback(() => {
    void revision;
    let alive = true;
    setLoadFailed(false);
    calls.current
      .load()
      .then((loaded) => alive && setValues(loaded))
      .catch(() => alive && setLoadFailed(true));
    return () => {
      alive = false;
    };
  }, [revision]);
  useEffect(reload, [reload]);

  const change = async (key: keyof T, value: boolean) => {
    if (!values || busy) return;
    const before = values;
    const next = { ...values, [key]: value };
    setValues(next);
    setBusy(true);
    setError(null);
    try {
      setValues(await calls.current.save(key, value, next));
    } catch {
      setValues(before);
      setError(failed);
    } finally {
      setBusy(false);
    }
  };

  return { values, loadFailed, busy, error, change, reload };
}
