/**
 * The Settings card for reporting an issue: the same fields as the report dialog, but both texts
 * are required here, and the card lists the user's last five reports under "Already sent".
 */
import { useCallback, useEffect, useState } from "react";
import { ReportIssueFields, useIssueReport } from "./components/ReportIssueDialog";
import { usesCommandKey } from "../../lib/core/platform-keys";
import { ISSUE_KINDS, SENT_TEXT, loadMyIssueReports, type SentReport } from "../../lib/layout/issue-report";
import { Button } from "../../ui/Button";
import SurfaceCard from "../../ui/small/SurfaceCard";

const kindLabel = (kind: string | undefined) => ISSUE_KINDS.find((k) => k.kind === kind)?.label ?? "Report";

function sentOn(value: string | null | undefined): string | null {
  const time = value ? Date.parse(value) : Number.NaN;
  return Number.isFinite(time) ? new Date(time).toLocaleDateString(undefined, { dateStyle: "medium" }) : null;
}

function useMyReports() {
  const [reports, setReports] = useState<SentReport[]>([]);
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    const abort = new AbortController();
    loadMyIssueReports(abort.signal).then(
      (list) => setReports(list),
      (error: unknown) => {
        if (!abort.signal.aborted) console.warn("[ReportIssueCard] reports not loaded:", error);
      },
    );
    return () => abort.abort();
  }, [generation]);
  const reload = useCallback(() => setGeneration((g) => g + 1), []);
  return [reports, reload] as const;
}

export function ReportIssueCard() {
  const report = useIssueReport({ requireText: true });
  const [reports, reload] = useMyReports();
  const shortcut = usesCommandKey() ? "Ctrl+R" : "Alt+Shift+R";
  const send = async () => {
    if (await report.send()) reload();
  };

  return (
    <SurfaceCard title="Report an issue" collapsible defaultCollapsed minHeight={0}>
      <div data-component="ReportIssueCard" className="flex flex-col gap-3">
        {report.sent ? (
          <div className="flex flex-col items-start gap-2">
            <p role="status" data-part="sent">
              {SENT_TEXT}
            </p>
            <Button variant="secondary" size="sm" onClick={report.reset} affordanceId="issue-report-again">
              Report something else
            </Button>
          </div>
        ) : (
          <form
            className="flex flex-col gap-3"
            onSubmit={(event) => {
              event.preventDefault();
              void send();
            }}
          >
            <ReportIssueFields report={report} onSend={send} />
            {report.error && (
              <p role="alert" data-part="error" className="type-body-xs text-(--color-red-600)">
                {report.error}
              </p>
            )}
            <div>
              <Button type="submit" disabled={!report.canSend} affordanceId="issue-report-send">
                {report.sending ? "Sending…" : "Send it"}
              </Button>
            </div>
          </form>
        )}
        <p className="type-body-xs text-(--color-text-secondary)">{`${shortcut} opens this from anywhere.`}</p>
        {reports.length > 0 && (
          <section aria-label="Already sent" data-part="already-sent">
            <h3 className="type-label-md mb-1">Already sent</h3>
            <ul className="flex flex-col gap-1">
              {reports.map((r) => (
                <li key={r.id} className="type-body-sm flex gap-2">
                  <span className="min-w-0 flex-1 truncate">{r.title?.trim() || kindLabel(r.kind ?? undefined)}</span>
                  {sentOn(r.created_at) && (
                    <span className="type-body-xs text-(--color-text-secondary)">{sentOn(r.created_at)}</span>
                  )}
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>
    </SurfaceCard>
  );
}
