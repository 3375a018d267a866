/**
 * Pelloch's browser, watched live: the watch view is read at once and 2 s after each answer while
 * there is something to watch; the user can take control and hand it back. The frame keeps its
 * address while the viewer stays the same, so a poll never reloads the page under the user.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { ApiError, failureMessage } from "../../lib/core/api-error";
import { appOrigin } from "../../lib/core/config";
import { serviceUrl } from "../../lib/core/links";
import { loadSignIns, siteIdOf, type SavedSignIn } from "../../lib/integrations/sign-ins";
import {
  isActive,
  jobPath,
  liveFrameUrl,
  parseWatchView,
  refused,
  savedLoginFor,
  touchViewport,
  watchGoesOn,
  watchStatusLine,
  type ControlHandle,
  type WatchView,
  newRequestId,
} from "../../lib/research";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";
import { Modal } from "../../ui/overlays/Modal";
import { SavedSignInForm } from "../SavedSignIns/SavedSignInForm";
import { RemoteKeyboard } from "./RemoteKeyboard";

export const WATCH_POLL_MS = 2000;
const SWITCH_STEP_MS = 500;
const STOPPING = new Set([401, 403, 404, 410]);
const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-popups";

/**
 * On touch devices the remote browser is sized to the frame: its size goes to the fit call
 * whenever it changes while the user controls.
 */
function useFitCalls(path: string, frame: HTMLIFrameElement | null, control: ControlHandle | null) {
  useEffect(() => {
    const touch = window.matchMedia?.("(hover: none)").matches ?? false;
    if (!touch || !frame || !control || typeof ResizeObserver === "undefined") return;
    let last = "";
    const observer = new ResizeObserver(() => {
      const viewport = touchViewport(frame.clientWidth, frame.clientHeight, window.devicePixelRatio);
      const key = `${viewport.width}x${viewport.height}@${viewport.scale}`;
      if (key === last) return;
      last = key;
      apiJson(`${path}/browser/fit`, {
        method: "POST",
        json: { ...control, viewport },
        redirectOn401: false,
      }).catch(() => undefined);
    });
    observer.observe(frame);
    return () => observer.disconnect();
  }, [path, frame, control]);
}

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
  const [frameElement, setFrameElement] = useState<HTMLIFrameElement | null>(null);
  const [logins, setLogins] = useState<SavedSignIn[] | null>(null);
  const [loginForm, setLoginForm] = useState<"auto" | "update" | "browser">("auto");

  useEffect(() => {
    let gone = false;
    loadSignIns().then(
      (signIns) => !gone && setLogins(signIns.available ? signIns.entries : null),
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, []);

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
      setError(failureMessage(failure, "Control couldn't switch. Try again."));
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
  // The handle as a value: each poll brings a new object with the same fields.
  const control = view?.control ?? null;
  const controlKey = control ? `${control.version}:${control.connection_id}:${control.connection_version}` : "";
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const stableControl = useMemo(() => control, [controlKey]);
  useFitCalls(path, controlling ? frameElement : null, controlling ? stableControl : null);

  // The saved sign-in form for the job's site, while the user controls: asked for when no working
  // login is saved (unless the user chose the browser), or when the user asks to update it.
  const host = view?.job?.sign_in_host ?? "";
  const saved = logins && host ? savedLoginFor(logins, host) : null;
  const canSave = !!host && logins !== null && controlling;
  const showLogin = canSave && (loginForm === "update" || (loginForm === "auto" && (!saved || refused(saved))));
  const updating = loginForm === "update" || refused(saved);
  const savedLogin = () =>
    void run(async () => {
      if (view?.control)
        await apiJson(`${path}/browser/continue`, { method: "POST", json: view.control, redirectOn401: false });
      onClose();
    });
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
          {canSave && saved && !showLogin && (
            <Button size="sm" variant="secondary" onClick={() => setLoginForm("update")}>
              Update saved login
            </Button>
          )}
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
        {showLogin && (
          <section aria-labelledby="watch-login-title" className="flex flex-col gap-2">
            <h3 id="watch-login-title" className="type-label-md">
              {updating ? `Update your ${host} login` : `Sign in to ${host}`}
            </h3>
            <SavedSignInForm
              row={{ host, site: siteIdOf(host), label: host, entry: saved }}
              owner="self"
              onSaved={savedLogin}
              cancel={{ label: "Sign in in the browser instead", onCancel: () => setLoginForm("browser") }}
            />
          </section>
        )}
        {frame && view && (
          <>
            <p role="status" className="type-body-sm">
              {watchStatusLine(view, pollFailed)}
            </p>
            <iframe
              ref={setFrameElement}
              data-component="LiveBrowserFrame"
              title="Pelloch researching in the browser"
              src={frame.url}
              sandbox={FRAME_SANDBOX}
              allow="clipboard-read; clipboard-write"
              referrerPolicy="no-referrer"
              tabIndex={controlling ? 0 : -1}
              className={`h-[60vh] w-full rounded-md border border-(--color-border-default) ${controlling ? "" : "pointer-events-none"}`}
            />
            {controlling && <RemoteKeyboard path={path} handle={view.control} />}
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
