/**
 * Pelloch's browser, watched live: the watch view is read at once and 2 s after each answer while
 * there is something to watch; the user can take control and hand it back. The frame keeps its
 * address while the viewer stays the same, so a poll never reloads the page under the user.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { ApiError } from "../../lib/core/api-error";
import { appOrigin } from "../../lib/core/config";
import { serviceUrl } from "../../lib/core/links";
import {
  isActive,
  jobPath,
  liveFrameUrl,
  parseWatchView,
  watchGoesOn,
  watchStatusLine,
  type WatchView,
} from "../../lib/research";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";
import { Modal } from "../../ui/overlays/Modal";

export const WATCH_POLL_MS = 2000;
const SWITCH_STEP_MS = 500;
const STOPPING = new Set([401, 403, 404, 410]);
const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-popups";

function newRequestId(): string {
  return typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

const messageOf = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message.trim() ? failure.message.trim() : fallback;

function finishedText(view: WatchView): string {
  const job = view.job;
  if (job?.status === "completed") return "Research finished. The findings are in your conversation.";
  if (job?.status === "cancelled") return "Research stopped.";
  return job?.pause_reason || "Progress saved. Return to the conversation to continue.";
}

export function PursuitResearchWatch({
  jobId,
  pursuitId = null,
  onClose,
}: {
  jobId: string;
  pursuitId?: string | null;
  onClose: () => void;
}) {
  const path = jobPath(jobId, pursuitId);
  const [view, setView] = useState<WatchView | null>(null);
  const [pollFailed, setPollFailed] = useState(false);
  const [frame, setFrame] = useState<{ viewer: string; url: string } | null>(null);
  const [switching, setSwitching] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const requestId = useRef<string | null>(null);
  const switchingRef = useRef(false);
  switchingRef.current = switching;

  useEffect(() => {
    const stop = new AbortController();
    let timer: number | null = null;
    const later = (ms: number) => {
      timer = window.setTimeout(poll, ms);
    };
    const poll = () => {
      if (switchingRef.current && busyRef.current) return later(SWITCH_STEP_MS);
      apiJson<unknown>(`${path}/watch`, { signal: stop.signal, redirectOn401: false }).then(
        (answer) => {
          if (stop.signal.aborted) return;
          const next = parseWatchView(answer);
          setView(next);
          setPollFailed(false);
          const url = liveFrameUrl(next.live_url, [window.location.origin, appOrigin]);
          setFrame((shown) =>
            !url
              ? null
              : shown && shown.viewer === next.viewer_id && next.viewer_id
                ? shown
                : { viewer: next.viewer_id, url },
          );
          if (next.controller === "user") setSwitching(false);
          if (watchGoesOn(next)) later(WATCH_POLL_MS);
        },
        (failure: unknown) => {
          if (stop.signal.aborted) return;
          setPollFailed(true);
          if (failure instanceof ApiError && STOPPING.has(failure.status)) return;
          later(WATCH_POLL_MS);
        },
      );
    };
    poll();
    return () => {
      stop.abort();
      if (timer !== null) window.clearTimeout(timer);
    };
  }, [path]);
  const busyRef = useRef(false);
  busyRef.current = busy;

  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(messageOf(failure, "Control couldn't switch. Try again."));
      setSwitching(false);
    } finally {
      setBusy(false);
    }
  }, []);

  const takeControl = () =>
    void run(async () => {
      requestId.current ??= newRequestId();
      setSwitching(true);
      await apiJson(`${path}/browser/take-control`, {
        method: "POST",
        json: { request_id: requestId.current },
        redirectOn401: false,
      });
    });
  const handBack = () =>
    void run(async () => {
      if (!view?.control) return;
      await apiJson(`${path}/browser/continue`, { method: "POST", json: view.control, redirectOn401: false });
      requestId.current = null;
      setView((v) => (v ? { ...v, controller: "returned" } : v));
    });

  const controlling = view?.controller === "user";
  const stillRunning = !!view?.job && isActive(view.job);
  const signIn = serviceUrl(view?.job?.sign_in_url);
  return (
    <Modal
      open
      onClose={onClose}
      id="research-watch"
      title="Pelloch's browser"
      fullScreenOnPhone={!!frame}
      footer={
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="ghost" onClick={onClose}>
            Back to conversation
          </Button>
          {frame &&
            (controlling ? (
              <Button size="sm" disabled={busy} onClick={handBack}>
                Let Pelloch continue
              </Button>
            ) : (
              <Button size="sm" disabled={busy || switching} onClick={takeControl}>
                {switching ? "Switching control…" : "Take control"}
              </Button>
            ))}
        </div>
      }
    >
      <div
        data-component="PursuitResearchWatch"
        data-controller={view?.controller || undefined}
        className="flex flex-col gap-3"
      >
        {!view && !pollFailed && <p role="status">Waiting for Pelloch&apos;s browser</p>}
        {pollFailed && !view && <p role="alert">The live view couldn&apos;t connect. Trying again…</p>}
        {frame && view && (
          <>
            <p role="status" className="type-body-sm">
              {watchStatusLine(view, pollFailed)}
            </p>
            <iframe
              data-component="LiveBrowserFrame"
              title="Pelloch researching in the browser"
              src={frame.url}
              sandbox={FRAME_SANDBOX}
              allow="clipboard-read; clipboard-write"
              referrerPolicy="no-referrer"
              tabIndex={controlling ? 0 : -1}
              className={`h-[60vh] w-full rounded-md border border-(--color-border-default) ${controlling ? "" : "pointer-events-none"}`}
            />
          </>
        )}
        {view && !frame && view.watch_state === "unavailable" && stillRunning && (
          <p>This window has closed. Pelloch is carrying on, and will ask again if it still needs you.</p>
        )}
        {view && !frame && !stillRunning && <p>{finishedText(view)}</p>}
        {view && !frame && signIn && <CustomLink href={signIn}>Sign in to continue</CustomLink>}
        {error && <p role="alert">{error}</p>}
      </div>
    </Modal>
  );
}
