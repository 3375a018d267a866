/**
 * The browser hand-off of a research job that needs the user. The job and the saved sign-ins are
 * read together once; from them the dialog asks for a one-time code (closing once the job moves
 * on, read again every 1.5 s), offers the saved sign-in form, or opens the remote browser for the
 * user to sign in there. For the sites the service signs in to by itself, the open session is
 * checked 5 s after each check until the job goes on. A live-browser hand-off opens the live watch.
 */
import { useCallback, useEffect, useId, useRef, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { ApiError, failureMessage } from "../../lib/core/api-error";
import { appOrigin } from "../../lib/core/config";
import { loadSignIns, siteIdOf, type SavedSignIn } from "../../lib/integrations/sign-ins";
import { deliverPursuitEvent } from "../../lib/pursuits/events";
import {
  announceResearchChange,
  handoffLabel,
  handoffStep,
  isLiveBrowserHandoff,
  jobPath,
  liveFrameUrl,
  needsUser,
  parseBrowserSession,
  parseResearchJob,
  refused,
  savedLoginFor,
  sessionHandle,
  signsInAutomatically,
  touchViewport,
  type BrowserSession,
  type ResearchJob,
} from "../../lib/research";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";
import { Modal } from "../../ui/overlays/Modal";
import { SavedSignInForm } from "../SavedSignIns/SavedSignInForm";
import { PursuitResearchWatch } from "./PursuitResearchWatch";
import { RemoteKeyboard } from "./RemoteKeyboard";

export const CODE_WAIT_MS = 1500;
export const CHECK_MS = 5000;
/** Answers that end a live-browser session: the dialog drops it and shows why. */
const DROPS_SESSION = new Set([401, 403, 404, 409, 410]);
const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-popups";

export { handoffLabel };

function CodeStep({ job, path, onDone }: { job: ResearchJob; path: string; onDone: () => void }) {
  const [code, setCode] = useState("");
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputId = useId();
  const label = handoffLabel(job);

  // The code may be taken elsewhere too: once the job stops waiting for it, the dialog is done.
  useEffect(() => {
    const stop = new AbortController();
    const timer = window.setInterval(() => {
      apiJson<unknown>(path, { signal: stop.signal, redirectOn401: false }).then(
        (answer) => {
          const next = parseResearchJob(answer);
          if (next && next.saved_sign_in !== job.saved_sign_in) onDone();
        },
        () => undefined,
      );
    }, CODE_WAIT_MS);
    return () => {
      stop.abort();
      window.clearInterval(timer);
    };
  }, [path, job.saved_sign_in, onDone]);

  const submit = async () => {
    if (checking || !code.trim()) return;
    setChecking(true);
    setError(null);
    try {
      await apiJson(`${path}/browser/code`, { method: "POST", json: { code: code.trim() }, redirectOn401: false });
    } catch (failure) {
      setError(failureMessage(failure, "That code didn't go through. Try again."));
      setCode("");
    } finally {
      setChecking(false);
    }
  };

  return (
    <form
      data-part="handoff-code"
      className="flex flex-col gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <p>Enter it here and I&apos;ll finish signing in.</p>
      <label htmlFor={inputId} className="type-label-sm">
        Code
      </label>
      <input
        id={inputId}
        autoComplete="one-time-code"
        inputMode="numeric"
        value={code}
        disabled={checking}
        onChange={(e) => setCode(e.target.value)}
        className="rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2 text-(--color-input-text)"
      />
      {checking && <p role="status">Checking the code. Signing you in to {label}</p>}
      {error && <p role="alert">{error}</p>}
      <div>
        <Button type="submit" size="sm" disabled={checking || !code.trim()}>
          Done, continue
        </Button>
      </div>
    </form>
  );
}

/** The saved sign-in form inside the hand-off: saving stores the login and tells the job to use it. */
function LoginStep({
  job,
  path,
  logins,
  label,
  onBrowser,
  onDone,
}: {
  job: ResearchJob;
  path: string;
  logins: readonly SavedSignIn[];
  label: string;
  onBrowser: () => void;
  onDone: (next: ResearchJob | null) => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const saved = savedLoginFor(logins, job.sign_in_host);
  const host = job.sign_in_host;
  const used = async () => {
    setError(null);
    if (!host) return setError("This sign-in has no website to save a login for.");
    try {
      const answer = await apiJson<unknown>(`${path}/browser/saved-login`, {
        method: "POST",
        json: { version: job.version },
        redirectOn401: false,
      });
      onDone(parseResearchJob(answer));
    } catch (failure) {
      setError(failureMessage(failure, "The browser couldn't connect. Try again."));
    }
  };
  return (
    <div data-part="handoff-login" className="flex flex-col gap-3">
      {saved && refused(saved) ? (
        <p role="alert">
          {label} didn&apos;t accept the password saved for {saved.login}. Update it and I&apos;ll try again.
        </p>
      ) : (
        <p>Add your login and I&apos;ll sign in and carry on. Next time I won&apos;t need to ask.</p>
      )}
      <SavedSignInForm
        row={{ host, site: siteIdOf(host), label, entry: saved }}
        owner="self"
        onSaved={() => void used()}
        cancel={{ label: "Sign in in the browser instead", onCancel: onBrowser }}
      />
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

function Handoff({
  jobId,
  path,
  first,
  logins,
  onClose,
}: {
  jobId: string;
  path: string;
  first: ResearchJob;
  logins: SavedSignIn[] | null;
  onClose: () => void;
}) {
  const [job, setJob] = useState(first);
  const [session, setSession] = useState<BrowserSession | null>(null);
  const [opening, setOpening] = useState(false);
  const [busy, setBusy] = useState(false);
  const [automatic, setAutomatic] = useState(false);
  const [inBrowser, setInBrowser] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const jobRef = useRef(job);
  jobRef.current = job;
  const checking = useRef<Promise<ResearchJob | null> | null>(null);
  const closed = useRef(false);

  const step = handoffStep(first, logins);
  const label = handoffLabel(job, session);
  const stillNeeded = needsUser(job);

  const finish = useCallback(
    (next: ResearchJob | null) => {
      if (closed.current) return;
      closed.current = true;
      if (next && next.status !== "paused") {
        announceResearchChange(jobId);
        if (next.pursuit_id) deliverPursuitEvent(next.pursuit_id, { type: "browser_research_changed", job_id: jobId });
      }
      onClose();
    },
    [jobId, onClose],
  );

  const openBrowser = useCallback(async () => {
    setOpening(true);
    setError(null);
    try {
      const touch = window.matchMedia?.("(hover: none)").matches ?? false;
      const answer = await apiJson<unknown>(`${path}/browser`, {
        method: "POST",
        ...(touch
          ? { json: { viewport: touchViewport(window.innerWidth, window.innerHeight, window.devicePixelRatio) } }
          : {}),
        redirectOn401: false,
      });
      const opened = parseBrowserSession(answer);
      if (!opened) throw new Error("");
      setSession(opened);
      setAutomatic(signsInAutomatically(opened));
    } catch (failure) {
      setError(failureMessage(failure, "The browser couldn't connect. Try again."));
    } finally {
      setOpening(false);
    }
  }, [path]);

  // A job that waits for the user in the browser opens it at once.
  const opensAtOnce = needsUser(first) && !isLiveBrowserHandoff(first) && step === "browser";
  const autoOpened = useRef(false);
  useEffect(() => {
    if (!(opensAtOnce || inBrowser) || autoOpened.current) return;
    autoOpened.current = true;
    void openBrowser();
  }, [opensAtOnce, inBrowser, openBrowser]);

  // The session is checked 5 s after each check while the service signs in by itself (or a live
  // browser is open) and the job still needs the user.
  const live = session?.handoff_kind === "live_browser";
  useEffect(() => {
    if (!session || !(automatic || live)) return;
    const stop = new AbortController();
    let timer: number | null = null;
    const check = () => {
      const call = apiJson<unknown>(`${path}/browser/check`, {
        method: "POST",
        json: sessionHandle(jobRef.current, session),
        signal: stop.signal,
        redirectOn401: false,
      }).then((answer) => parseResearchJob(answer));
      checking.current = call.catch(() => null);
      call.then(
        (next) => {
          if (stop.signal.aborted) return;
          checking.current = null;
          if (next) setJob(next);
          if (next && !needsUser(next)) return finish(next);
          timer = window.setTimeout(check, CHECK_MS);
        },
        (failure: unknown) => {
          if (stop.signal.aborted) return;
          checking.current = null;
          if (!live) return setAutomatic(false);
          if (failure instanceof ApiError && DROPS_SESSION.has(failure.status)) {
            setSession(null);
            setError(failureMessage(failure, "The browser couldn't connect. Try again."));
            return;
          }
          setError("The live browser couldn't be checked. Try again.");
          timer = window.setTimeout(check, CHECK_MS);
        },
      );
    };
    timer = window.setTimeout(check, CHECK_MS);
    return () => {
      stop.abort();
      if (timer !== null) window.clearTimeout(timer);
    };
  }, [session, automatic, live, path, finish]);

  const doneContinue = async () => {
    if (busy) return;
    if (!session) return setError("Open the browser first.");
    setBusy(true);
    setError(null);
    try {
      const pending = checking.current ? await checking.current : null;
      if (pending && !needsUser(pending)) return finish(pending);
      const answer = await apiJson<unknown>(`${path}/browser/continue`, {
        method: "POST",
        json: sessionHandle(jobRef.current, session),
        redirectOn401: false,
      });
      finish(parseResearchJob(answer));
    } catch (failure) {
      setError(failureMessage(failure, "The browser couldn't connect. Try again."));
      if (live) setSession(null);
    } finally {
      setBusy(false);
    }
  };

  const showCode = step === "code";
  const showForm = !showCode && step === "form" && job.pause_kind === "sign_in" && !inBrowser && logins !== null;
  const frameUrl = session ? liveFrameUrl(session.live_url, [window.location.origin, appOrigin]) : null;
  const title = showCode
    ? `${label} sent you a code`
    : stillNeeded
      ? `Sign in to ${label}`
      : "Return to your conversation";
  const footer = (
    <div className="flex flex-wrap gap-2">
      <Button size="sm" variant="ghost" disabled={busy && !!session} onClick={onClose}>
        Back to conversation
      </Button>
      {!showCode && !showForm && stillNeeded && session && (
        <Button size="sm" disabled={busy} onClick={() => void doneContinue()}>
          {busy ? "One moment…" : "Done, continue"}
        </Button>
      )}
      {!showCode && !showForm && stillNeeded && !session && error && (
        <Button size="sm" disabled={opening} onClick={() => void openBrowser()}>
          {opening ? "One moment…" : "Try again"}
        </Button>
      )}
    </div>
  );

  return (
    <Modal open onClose={onClose} id="browser-handoff" title={title} footer={footer}>
      <div data-component="PursuitBrowserHandoff" data-step={showForm ? "form" : step} className="flex flex-col gap-3">
        {showCode && <CodeStep job={job} path={path} onDone={onClose} />}
        {showForm && logins && (
          <LoginStep
            job={job}
            path={path}
            logins={logins}
            label={label}
            onBrowser={() => setInBrowser(true)}
            onDone={finish}
          />
        )}
        {!showCode && !showForm && !stillNeeded && (
          <p>
            {job.pause_kind === "handoff_unavailable" && job.pause_reason
              ? job.pause_reason
              : "This task no longer needs browser input."}
          </p>
        )}
        {!showCode && !showForm && stillNeeded && (
          <>
            {opening && <p role="status">Opening browser</p>}
            {session && (
              <>
                <p>
                  {automatic
                    ? "Sign in here. I’ll continue automatically once you’re signed in. If you’re already signed in and this stays open, choose Done, continue."
                    : "Sign in here, then choose Done, continue."}
                </p>
                {frameUrl && (
                  <>
                    <p className="type-body-sm">
                      If this view is blank, <CustomLink href={frameUrl}>open in a new tab</CustomLink> and return here
                      when you’re signed in.
                    </p>
                    <iframe
                      data-component="LiveBrowserFrame"
                      title={`${label} private browser`}
                      src={frameUrl}
                      sandbox={FRAME_SANDBOX}
                      allow="clipboard-read; clipboard-write"
                      referrerPolicy="no-referrer"
                      className="h-[60vh] w-full rounded-md border border-(--color-border-default)"
                    />
                  </>
                )}
                <RemoteKeyboard path={path} handle={sessionHandle(job, session)} />
              </>
            )}
          </>
        )}
        {error && <p role="alert">{error}</p>}
      </div>
    </Modal>
  );
}

export function PursuitBrowserHandoff({
  jobId,
  pursuitId = null,
  onClose,
}: {
  jobId: string;
  pursuitId?: string | null;
  onClose: () => void;
}) {
  const path = jobPath(jobId, pursuitId);
  const [loaded, setLoaded] = useState<{ job: ResearchJob; logins: SavedSignIn[] | null } | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const stop = new AbortController();
    // Without a vault (or when it cannot be read) the hand-off goes to the browser.
    const logins = loadSignIns().then(
      (signIns) => (signIns.available ? signIns.entries : null),
      () => null,
    );
    Promise.all([apiJson<unknown>(path, { signal: stop.signal, redirectOn401: false }), logins]).then(
      ([answer, entries]) => {
        if (stop.signal.aborted) return;
        const job = parseResearchJob(answer);
        if (job) setLoaded({ job, logins: entries });
        else setFailed(true);
      },
      () => !stop.signal.aborted && setFailed(true),
    );
    return () => stop.abort();
  }, [path]);

  if (loaded && isLiveBrowserHandoff(loaded.job))
    return <PursuitResearchWatch jobId={jobId} pursuitId={pursuitId} onClose={onClose} />;
  if (loaded) return <Handoff jobId={jobId} path={path} first={loaded.job} logins={loaded.logins} onClose={onClose} />;
  return (
    <Modal
      open
      onClose={onClose}
      id="browser-handoff"
      title="Open browser"
      footer={
        <Button size="sm" variant="ghost" onClick={onClose}>
          Back to conversation
        </Button>
      }
    >
      <div data-component="PursuitBrowserHandoff" className="flex flex-col gap-3">
        {failed ? <p role="alert">This research couldn&apos;t load.</p> : <p role="status">Opening browser</p>}
      </div>
    </Modal>
  );
}
