/**
 * What the path screens hold while a path is shown: its detail, kept fresh from the service on
 * the path's events, on the page coming back and on a timer while it is changing; the re-plan
 * under way; and the pinned material with its saves sent strictly one after another.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { loadIntegrationSources, openPathEvents, preparePath, saveIntegrationSources } from "./client";
import type { StreamEvent } from "../events/event-stream";
import { lessonsBeingPrepared } from "./progress";
import type { IntegrationSource, PathDetail } from "./records";
import { REWORK_IDLE, isReworking, reworkOnDetail, reworkOnEvent, reworkRequested, type ReworkState } from "./rework";
import { pathDetailStore, refreshPathDetail } from "./stores";

/** The events after which the path is read again. */
export const RELOADING_EVENTS: ReadonlySet<string> = new Set([
  "lp4:path_version",
  "lp4:personalized",
  "lp4:outline",
  "lp4:batch",
  "lp4:status",
  "lp4:claim",
  "lp4:title",
  "lp4:cover",
  "lp4:lesson_ready",
  "lp4:preparation",
  "lp4:stream_open",
]);

export const CHANGING_RELOAD_MS = 6000;

export interface PathDetailView {
  detail: PathDetail | null;
  /** The service has no such path, or not for this user. */
  notFound: boolean;
  error: string | null;
  loading: boolean;
  reload: () => void;
  rework: ReworkState;
  reworking: boolean;
  /** The learner asked for a re-plan from this screen. */
  markReplanRequested: () => void;
  dismissReworkFailure: () => void;
}

export function usePathDetail(pathId: string): PathDetailView {
  const detail = pathDetailStore((s) => s.byId[pathId] ?? null);
  const [notFound, setNotFound] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(detail === null);
  const [rework, setRework] = useState<ReworkState>(REWORK_IDLE);
  const latest = useRef(0);
  const prepared = useRef<string | null>(null);

  const reload = useCallback(() => {
    const run = ++latest.current;
    refreshPathDetail(pathId).then(
      (read) => {
        if (run !== latest.current) return;
        setLoading(false);
        setError(null);
        setNotFound(read === null);
        if (!read) return;
        setRework((state) => reworkOnDetail(state, read.path, Date.now()));
        if (prepared.current !== pathId) {
          prepared.current = pathId;
          preparePath(pathId).catch((e: unknown) => console.warn("[paths] prepare failed:", e));
        }
      },
      (e: unknown) => {
        if (run !== latest.current) return;
        setLoading(false);
        setError(e instanceof Error ? e.message : String(e));
      },
    );
  }, [pathId]);

  useEffect(() => {
    setNotFound(false);
    setError(null);
    setRework(REWORK_IDLE);
    reload();
  }, [reload]);

  // The path's events, and the page coming back.
  const detailRef = useRef(detail);
  detailRef.current = detail;
  useEffect(() => {
    const stop = openPathEvents(pathId, (event: StreamEvent) => {
      setRework((state) => reworkOnEvent(state, event, Date.now(), detailRef.current?.path ?? null));
      if (typeof event.type === "string" && RELOADING_EVENTS.has(event.type)) reload();
    });
    const onVisible = () => {
      if (document.visibilityState === "visible") reload();
    };
    document.addEventListener("visibilitychange", onVisible);
    window.addEventListener("pageshow", reload);
    window.addEventListener("online", reload);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", onVisible);
      window.removeEventListener("pageshow", reload);
      window.removeEventListener("online", reload);
    };
  }, [pathId, reload]);

  const reworking = isReworking(rework, detail?.path ?? null);
  const changing = reworking || (detail !== null && lessonsBeingPrepared(detail));
  useEffect(() => {
    if (!changing) return;
    const every = setInterval(reload, CHANGING_RELOAD_MS);
    return () => clearInterval(every);
  }, [changing, reload]);

  return {
    detail,
    notFound,
    error,
    loading: loading && detail === null,
    reload,
    rework,
    reworking,
    markReplanRequested: () => {
      const path = detailRef.current?.path;
      if (path) setRework((state) => reworkRequested(state, Date.now(), path));
    },
    dismissReworkFailure: () => setRework((state) => ({ ...state, failure: null })),
  };
}

export interface PinnedSources {
  sources: IntegrationSource[];
  candidates: IntegrationSource[];
  remove(source: IntegrationSource): void;
  add(source: IntegrationSource): void;
}

/**
 * The path's pinned material: shown from the path's own list until the full one loads. Every
 * change shows at once and queues a save of the whole list; saves go one after another, an
 * answer counts only when no change came after it, and a failed save reads the list again.
 */
export function usePinnedSources(pathId: string, initial: IntegrationSource[], load: boolean): PinnedSources {
  const [sources, setSources] = useState<IntegrationSource[]>(initial);
  const [candidates, setCandidates] = useState<IntegrationSource[]>([]);
  const loaded = useRef(false);
  const changes = useRef(0);
  const queue = useRef<Promise<void>>(Promise.resolve());

  const readAll = useCallback(() => {
    const at = changes.current;
    loadIntegrationSources(pathId).then(
      (all) => {
        if (at !== changes.current) return;
        loaded.current = true;
        setSources(all.sources);
        setCandidates(all.candidates);
      },
      (e: unknown) => console.warn("[paths] pinned material did not load:", e),
    );
  }, [pathId]);

  useEffect(() => {
    if (!loaded.current) setSources(initial);
  }, [initial]);
  useEffect(() => {
    if (load) readAll();
  }, [load, readAll]);

  const change = (nextSources: IntegrationSource[], nextCandidates: IntegrationSource[]) => {
    const mine = ++changes.current;
    setSources(nextSources);
    setCandidates(nextCandidates);
    const paths = nextSources.map((s) => s.path);
    queue.current = queue.current.then(() =>
      saveIntegrationSources(pathId, paths).then(
        (saved) => {
          if (mine === changes.current) setSources(saved);
        },
        () => {
          if (mine === changes.current) readAll();
        },
      ),
    );
  };

  return {
    sources,
    candidates,
    remove: (source) =>
      change(
        sources.filter((s) => s.path !== source.path),
        source.available === false ? candidates : [...candidates, source],
      ),
    add: (source) =>
      change(
        [...sources, source],
        candidates.filter((c) => c.path !== source.path),
      ),
  };
}
