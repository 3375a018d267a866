import { useState } from "react";
import { failureText } from "../../../lib/integrations/texts";

/**
 * A panel's actions, run one at a time: while one runs the others are refused, and a failure
 * leaves its text (the service's own message for a refusal, unless `fixed`, else the fallback).
 */
export function useOneAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const act = async (run: () => Promise<void>, fallback: string, options: { fixed?: boolean } = {}) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await run();
    } catch (e) {
      setError(options.fixed ? fallback : failureText(e, fallback));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, act };
}
