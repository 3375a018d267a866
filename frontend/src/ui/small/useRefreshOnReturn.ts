import { useEffect, useRef } from "react";

/** Calls `refresh` when the page becomes visible, comes back from the history cache or goes online, and optionally on an interval. */
export function useRefreshOnReturn(refresh: () => void, intervalMs?: number) {
  const ref = useRef(refresh);
  useEffect(() => {
    ref.current = refresh;
  });
  useEffect(() => {
    const run = () => ref.current();
    const visible = () => document.visibilityState === "visible" && run();
    const shown = (e: PageTransitionEvent) => e.persisted && run();
    document.addEventListener("visibilitychange", visible);
    window.addEventListener("pageshow", shown);
    window.addEventListener("online", run);
    const timer = intervalMs ? setInterval(run, intervalMs) : undefined;
    return () => {
      document.removeEventListener("visibilitychange", visible);
      window.removeEventListener("pageshow", shown);
      window.removeEventListener("online", run);
      clearInterval(timer);
    };
  }, [intervalMs]);
}
