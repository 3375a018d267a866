import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { pageModifierHeld, usesCommandKey } from "../../../lib/core/platform-keys";
import {
  BODY_MAX,
  CLOSE_AFTER_SENT_MS,
  ISSUE_KINDS,
  SENT_TEXT,
  TITLE_MAX,
  isIssueShortcut,
  sendIssueReport,
  shortcutHelp,
  type IssueKind,
} from "../../../lib/layout/issue-report";
import { Button } from "../../../ui/Button";
import { TextArea } from "../../../ui/fields/TextArea";
import { TextInput } from "../../../ui/fields/TextInput";
import { Modal } from "../../../ui/overlays/Modal";

export interface IssueReport {
  kind: IssueKind;
  title: string;
  body: string;
  setKind(kind: IssueKind): void;
  setTitle(title: string): void;
  setBody(body: string): void;
  sending: boolean;
  sent: boolean;
  error: string | null;
  canSend: boolean;
  /** Both texts must be filled before the report can go. */
  requireText: boolean;
  send(): Promise<boolean>;
  reset(): void;
}

/** The report form's state and its sending; `requireText` asks for both a title and a body. */
export function useIssueReport({ requireText = false }: { requireText?: boolean } = {}): IssueReport {
  const [kind, setKind] = useState<IssueKind>("bug");
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);
  const canSend = !sending && !sent && (!requireText || (!!title.trim() && !!body.trim()));
  const send = useCallback(async () => {
    if (busy.current || !canSend) return false;
    busy.current = true;
    setSending(true);
    setError(null);
    const failure = await sendIssueReport({ kind, title, body });
    busy.current = false;
    setSending(false);
    if (failure) {
      setError(failure);
      return false;
    }
    setSent(true);
    return true;
  }, [body, canSend, kind, title]);
  const reset = useCallback(() => {
    setKind("bug");
    setTitle("");
    setBody("");
    setSent(false);
    setError(null);
  }, []);
  return { kind, title, body, setKind, setTitle, setBody, sending, sent, error, canSend, requireText, send, reset };
}

/**
 * The report's fields: its kind, what happened and the walk-through. Cmd or Ctrl + Enter sends
 * (through `onSend` when the form does more after sending).
 */
export function ReportIssueFields({ report, onSend }: { report: IssueReport; onSend?: () => unknown }) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && pageModifierHeld(event)) {
      event.preventDefault();
      void (onSend ? onSend() : report.send());
    }
  };
  return (
    <div data-component="ReportIssueFields" onKeyDown={onKeyDown} className="flex flex-col gap-3">
      <fieldset>
        <legend className="type-label-md mb-1">What kind of thing is this?</legend>
        <div className="flex flex-wrap gap-2">
          {ISSUE_KINDS.map(({ kind, label }) => (
            <label key={kind} className="flex items-center gap-1">
              <input
                type="radio"
                name="issue-kind"
                value={kind}
                checked={report.kind === kind}
                onChange={() => report.setKind(kind)}
              />
              {label}
            </label>
          ))}
        </div>
      </fieldset>
      <label className="flex flex-col gap-1">
        <span className="type-label-md">What happened?</span>
        <TextInput
          value={report.title}
          maxLength={TITLE_MAX}
          onChange={(e) => report.setTitle(e.target.value)}
          data-affordance-id="issue-report-title"
        />
      </label>
      <label className="flex flex-col gap-1">
        <span className="type-label-md">Walk us through it</span>
        <TextArea
          value={report.body}
          maxLength={BODY_MAX}
          rows={5}
          onChange={(e) => report.setBody(e.target.value)}
          data-affordance-id="issue-report-body"
        />
        {/* Only where a blank report may go does the caption offer it. */}
        {!report.requireText && (
          <span className="type-body-xs text-(--color-text-secondary)">
            The last few minutes come along with this, so a sentence is plenty - or send it blank.
          </span>
        )}
      </label>
    </div>
  );
}

/** The report dialog and the shortcut that opens it (Ctrl+R on a Mac, Alt+Shift+R elsewhere). */
export function ReportIssueDialog() {
  const [open, setOpen] = useState(false);
  const report = useIssueReport();
  const mac = usesCommandKey();
  const { reset, sent } = report;

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (!isIssueShortcut(event, mac)) return;
      event.preventDefault();
      setOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mac]);

  // Escape, the backdrop or the close button keep what was typed as a draft for the next opening;
  // only a sent report starts the form afresh.
  const close = useCallback(() => {
    setOpen(false);
    if (sent) reset();
  }, [reset, sent]);

  useEffect(() => {
    if (!report.sent) return;
    const timer = window.setTimeout(close, CLOSE_AFTER_SENT_MS);
    return () => window.clearTimeout(timer);
  }, [report.sent, close]);

  return (
    <Modal
      open={open}
      onClose={close}
      id="report-issue"
      title="Report an issue"
      footer={
        report.sent ? undefined : (
          <Button onClick={() => void report.send()} disabled={!report.canSend} affordanceId="issue-report-send">
            {report.sending ? "Sending…" : "Send it"}
          </Button>
        )
      }
    >
      <div data-component="ReportIssueDialog">
        <p className="type-body-xs mb-3 text-(--color-text-secondary)">{shortcutHelp(mac)}</p>
        {report.sent ? (
          <p role="status" data-part="sent">
            {SENT_TEXT}
          </p>
        ) : (
          <>
            <ReportIssueFields report={report} />
            {report.error && (
              <p role="alert" data-part="error" className="type-body-xs mt-2 text-(--color-red-600)">
                {report.error}
              </p>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
