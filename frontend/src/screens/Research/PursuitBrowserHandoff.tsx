/**
 * The browser hand-off of a research job. A job whose stored login waits for a one-time code
 * asks for it here and closes itself once the job moves on (read again every 1.5 s); a live
 * browser hand-off opens the live watch. Opening the remote browser for a sign-in, and the
 * saved sign-in form, are not part of this version: the dialog says so.
 */
import { useEffect, useId, useState } from "react";
import { apiJson } from "../../lib/core/api";
import { jobPath, parseResearchJob, type ResearchJob } from "../../lib/research";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";
import { PursuitResearchWatch } from "./PursuitResearchWatch";

export const CODE_WAIT_MS = 1500;

const SITE_LABELS: Record<string, string> = { x: "X", linkedin: "LinkedIn" };

export function handoffLabel(job: ResearchJob): string {
  return SITE_LABELS[job.site] || job.sign_in_host || job.handoff?.website_host || "your account";
}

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
      setError(
        failure instanceof Error && failure.message.trim()
          ? failure.message
          : "That code didn't go through. Try again.",
      );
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
  const [job, setJob] = useState<ResearchJob | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const stop = new AbortController();
    apiJson<unknown>(path, { signal: stop.signal, redirectOn401: false }).then(
      (answer) => {
        const parsed = parseResearchJob(answer);
        if (parsed) setJob(parsed);
        else setFailed(true);
      },
      () => !stop.signal.aborted && setFailed(true),
    );
    return () => stop.abort();
  }, [path]);

  if (job && (job.handoff?.kind === "live_browser" || job.pause_kind === "live_browser"))
    return <PursuitResearchWatch jobId={jobId} pursuitId={pursuitId} onClose={onClose} />;
  const waitingForCode = job?.saved_sign_in === "waiting_for_code";
  const title = !job
    ? "Open browser"
    : waitingForCode
      ? `${handoffLabel(job)} sent you a code`
      : `Sign in to ${handoffLabel(job)}`;
  return (
    <Modal
      open
      onClose={onClose}
      id="browser-handoff"
      title={title}
      footer={
        <Button size="sm" variant="ghost" onClick={onClose}>
          Back to conversation
        </Button>
      }
    >
      <div data-component="PursuitBrowserHandoff" className="flex flex-col gap-3">
        {failed && <p role="alert">This research couldn&apos;t load.</p>}
        {job && waitingForCode && <CodeStep job={job} path={path} onDone={onClose} />}
        {job && !waitingForCode && <p>This view isn&apos;t available in this version of Orrivale.</p>}
      </div>
    </Modal>
  );
}
