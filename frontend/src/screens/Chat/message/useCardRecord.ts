/**
 * The record behind one card (a send, an action, a join request): loaded when the card shows, with
 * one decision at a time. An answer that arrives after the card moved on to another record is
 * dropped, so a re-rendered card never shows a neighbour's state.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { apiJson } from "../../../lib/core/api";

export interface CardRecord<T> {
  record: T | null;
  loading: boolean;
  loadFailed: boolean;
  busy: boolean;
  /** The text of the last failed decision. */
  error: string | null;
  /** Runs one decision (a POST answering the updated record); a second one while it runs is ignored. */
  decide: (path: string, body: unknown, fallback: string) => Promise<void>;
  reload: () => void;
}

export function useCardRecord<T>(path: string | null): CardRecord<T> {
  const [record, setRecord] = useState<T | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const current = useRef(path);
  current.current = path;
  const inFlight = useRef(false);

  useEffect(() => {
    setRecord(null);
    setError(null);
    setBusy(false);
    inFlight.current = false;
  }, [path]);

  useEffect(() => {
    if (!path) return;
    let live = true;
    setLoading(true);
    setLoadFailed(false);
    apiJson<T>(path, { redirectOn401: false })
      .then((answer) => {
        if (!live) return;
        if (answer && typeof answer === "object") setRecord(answer);
        else setLoadFailed(true);
      })
      .catch(() => {
        if (live) setLoadFailed(true);
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [path, tick]);

  const decide = useCallback(async (decisionPath: string, body: unknown, fallback: string) => {
    if (inFlight.current) return;
    inFlight.current = true;
    const forPath = current.current;
    setBusy(true);
    setError(null);
    try {
      const answer = await apiJson<T>(decisionPath, { method: "POST", json: body, redirectOn401: false });
      if (current.current !== forPath) return;
      if (answer && typeof answer === "object") setRecord(answer);
      else setTick((t) => t + 1);
    } catch (failure) {
      if (current.current !== forPath) return;
      const message = failure instanceof Error ? failure.message.trim() : "";
      setError(message || fallback);
      setTick((t) => t + 1);
    } finally {
      if (current.current === forPath) {
        inFlight.current = false;
        setBusy(false);
      }
    }
  }, []);

  return { record, loading, loadFailed, busy, error, decide, reload: () => setTick((t) => t + 1) };
}
