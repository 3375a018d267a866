/**
 * A research job as its owner shows it (a card in the conversation, or the pursuit's workspace):
 * what it is doing while it runs, what it needs when it pauses, and what it found. Links built
 * from the job's data open only on secure web addresses; dialogs and files open over the page.
 */
import { useId, useState } from "react";
import { Link, useLocation } from "react-router-dom";
import { overPage } from "../../lib/layout/query-overlays";
import { serviceUrl } from "../../lib/core/links";
import {
  draftLink,
  findingPieces,
  jobPhase,
  REPLY_LIMIT,
  signInLabel,
  type ResearchFinding,
  type ResearchJob,
} from "../../lib/research";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";
import type { ResearchJobControl } from "./useResearchJob";
import { ResearchParts } from "./ResearchParts";
import "./research.css";

export interface ResearchResultOptions {
  showObjective?: boolean;
  /** A question the job asks is answered in the conversation, not here. */
  replyInConversation?: boolean;
  canContinue?: boolean;
  onOpenFile?: (path: string) => void;
}

const LINK = "underline underline-offset-2";

function useOverPage() {
  const { pathname, search } = useLocation();
  return (set: Record<string, string | null>) => overPage(pathname, search, set);
}

function Finding({ finding }: { finding: ResearchFinding }) {
  const over = useOverPage();
  return (
    <li className="type-body-sm">
      {findingPieces(finding).map((piece, i) => {
        switch (piece.kind) {
          case "text":
            return <span key={i}>{piece.text}</span>;
          case "file":
            return (
              <Link key={i} className={LINK} to={over({ workspace: piece.path, owner: null })}>
                {piece.name}
              </Link>
            );
          case "web":
            return (
              <CustomLink key={i} className={LINK} href={piece.url}>
                {piece.label}
              </CustomLink>
            );
          case "source":
            return (
              <span key={i}>
                {" "}
                <CustomLink className={LINK} href={piece.url} title="Source" aria-label={`Source: ${piece.url}`}>
                  {piece.label}
                </CustomLink>
              </span>
            );
        }
      })}
    </li>
  );
}

function Findings({ job, onOpenFile }: { job: ResearchJob; onOpenFile?: (path: string) => void }) {
  const over = useOverPage();
  const items = job.findings.items;
  return (
    <>
      {items.length > 0 ? (
        <>
          {job.findings.note && <p className="type-body-sm">{job.findings.note}</p>}
          <ul className="flex list-disc flex-col gap-1 ps-5" data-part="findings">
            {items.map((finding, i) => (
              <Finding key={i} finding={finding} />
            ))}
          </ul>
        </>
      ) : (
        <p className="type-body-sm">{job.findings.note || "No useful findings from the available sources."}</p>
      )}
      {job.workspace_path && (
        <Link className={LINK} to={over({ workspace: job.workspace_path, owner: null })}>
          Read research notes
        </Link>
      )}
      {job.workspace_path && job.file_path && onOpenFile && (
        <Button size="sm" variant="link" onClick={() => onOpenFile(job.file_path)}>
          Read research notes
        </Button>
      )}
    </>
  );
}

export function PursuitResearchResult({
  control,
  showObjective = true,
  replyInConversation = false,
  canContinue = false,
  onOpenFile,
}: { control: ResearchJobControl } & ResearchResultOptions) {
  const { job, busy } = control;
  const [reply, setReply] = useState("");
  const replyId = useId();
  const over = useOverPage();
  if (!job) return null;
  const phase = jobPhase(job);
  const cancelling = job.status === "cancelling";
  const asksInput = job.pause_kind === "input";
  const replyField = phase === "paused" && asksInput && !replyInConversation;
  const signIn = phase === "paused" ? serviceUrl(job.sign_in_url) : null;
  const stop = (
    <Button size="sm" variant="secondary" disabled={busy || cancelling} onClick={control.stop}>
      Stop
    </Button>
  );
  return (
    <div data-component="PursuitResearchResult" data-status={job.status} className="flex flex-col gap-2">
      {showObjective && job.objective && <p className="type-body-md font-semibold">{job.objective}</p>}
      {phase === "active" && (
        <>
          {!cancelling && job.parts.items.length > 0 && (
            <ResearchParts job={job} busy={busy} onSkip={control.skip} onReact={control.react} />
          )}
          {job.saved_sign_in === "waiting_for_code" && (
            <Link className={LINK} to={over({ browser: job.id, watch: null })}>
              Enter the sign-in code you were sent
            </Link>
          )}
          <p role="status" className="type-label-sm">
            {cancelling ? "Stopping…" : job.parts.items.length > 0 ? "Still working." : "Looking into it…"}
          </p>
          <div>{stop}</div>
        </>
      )}
      {phase === "paused" && (
        <>
          <p className="type-body-sm">{job.pause_reason || "Progress saved. Continue when you're ready."}</p>
          {replyField && (
            <div className="flex flex-col gap-1">
              <label htmlFor={replyId} className="type-label-sm">
                Your reply
              </label>
              <textarea
                id={replyId}
                rows={2}
                maxLength={REPLY_LIMIT}
                required
                value={reply}
                onChange={(event) => setReply(event.target.value)}
                className="rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2 type-body-sm text-(--color-input-text)"
              />
            </div>
          )}
          <div className="flex flex-wrap items-center gap-2">
            {signIn ? (
              <CustomLink className={LINK} href={signIn}>
                {signInLabel(job)}
              </CustomLink>
            ) : (
              !(asksInput && replyInConversation) && (
                <Button
                  size="sm"
                  disabled={busy || !canContinue || (replyField && reply.trim() === "")}
                  onClick={() =>
                    void control.resume(replyField ? reply : "").then((ok) => {
                      if (ok) setReply("");
                    })
                  }
                >
                  Continue
                </Button>
              )
            )}
            {stop}
          </div>
        </>
      )}
      {phase === "completed" && <Findings job={job} onOpenFile={onOpenFile} />}
      {phase === "cancelled" && <p className="type-body-sm">Research stopped.</p>}
      {phase === "failed" && <p className="type-body-sm">{job.error || "Research couldn't finish."}</p>}
      {job.outreach_drafts.map((draft) => (
        <Link key={draft.id} className={LINK} to={draftLink(job, draft.id)}>
          {`Review draft: ${draft.subject}`}
        </Link>
      ))}
      {control.error && (
        <p role="alert" className="type-label-sm">
          {control.error}
        </p>
      )}
    </div>
  );
}
