import { useEffect, useId, useRef, useState } from "react";
import { finishNotice, partDetail, partsStatusLine, type ResearchJob, type ResearchPart } from "../../lib/research";
import { Button } from "../../ui/Button";

const NOTICE_MS = 2600;
const UNFINISHED = new Set(["waiting", "running", "stuck"]);

const DOT: Record<ResearchPart["status"], string> = {
  waiting: "bg-(--color-border-default)",
  running: "bg-(--color-icon-accent) animate-pulse motion-reduce:animate-none",
  stuck: "bg-(--color-state-warning-default)",
  done: "bg-(--color-state-success-default)",
  failed: "bg-(--color-state-error-default)",
  skipped: "bg-(--color-text-secondary)",
};

/** The notice of a part that has just finished, shown for a moment. */
function useFinishNotice(parts: ResearchPart[]): string | null {
  const before = useRef<Map<string, string> | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  useEffect(() => {
    const previous = before.current;
    before.current = new Map(parts.map((p) => [p.id, p.status]));
    if (!previous) return;
    const finished = parts.find((p) => p.status === "done" && UNFINISHED.has(previous.get(p.id) ?? ""));
    if (!finished) return;
    setNotice(finishNotice(finished, Date.now()));
    const timer = window.setTimeout(() => setNotice(null), NOTICE_MS);
    return () => window.clearTimeout(timer);
  }, [parts]);
  return notice;
}

export interface ResearchPartsProps {
  job: ResearchJob;
  busy: boolean;
  onSkip: (partId: string) => void;
  onReact: (partId: string, host: string, reaction: "useful" | "not_this") => void;
}

/** A job's parts: a bar of segments, the count, one status line, and the list behind "Parts". */
export function ResearchParts({ job, busy, onSkip, onReact }: ResearchPartsProps) {
  const [open, setOpen] = useState(false);
  const listId = useId();
  const items = job.parts.items;
  const now = Date.now();
  const line = partsStatusLine(items, now);
  const notice = useFinishNotice(items);
  const total = Math.max(job.parts.total, items.length);
  return (
    <div data-component="ResearchParts" className="flex flex-col gap-1.5">
      <div className="flex items-center gap-2">
        <div className="flex h-1.5 flex-1 gap-0.5" aria-hidden="true">
          {items.map((part) => (
            <span
              key={part.id}
              data-part-segment={part.status}
              className={`flex-1 rounded-full ${part.status === "done" ? "bg-(--color-icon-accent)" : "bg-(--color-border-default)"}`}
            />
          ))}
        </div>
        <span className="type-label-sm">
          {job.parts.done} of {total}
        </span>
        <Button size="sm" variant="ghost" aria-expanded={open} aria-controls={listId} onClick={() => setOpen(!open)}>
          Parts
        </Button>
      </div>
      <p key={line.text} data-part="parts-line" className="type-label-sm research-fade">
        {line.text}
      </p>
      {line.stuck && (
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => onSkip(line.stuck!.id)}>
          Skip it, finish with the rest
        </Button>
      )}
      {notice && (
        <p role="status" data-part="finish-notice" className="type-label-sm">
          {notice}
        </p>
      )}
      {open && (
        <ul id={listId} className="flex flex-col gap-2" data-part="parts-list">
          {items.map((part, index) => (
            <li
              key={part.id}
              data-part-id={part.id}
              data-status={part.status}
              className="flex flex-col gap-1 research-fade"
              style={{ animationDelay: `${index * 28}ms` }}
            >
              <div className="flex items-center gap-2">
                <span aria-hidden="true" className={`size-2 shrink-0 rounded-full ${DOT[part.status]}`} />
                <span className="type-body-sm font-medium">{part.name}</span>
                <span className="type-label-sm opacity-80">{partDetail(part, now)}</span>
                {UNFINISHED.has(part.status) && (
                  <Button
                    size="sm"
                    variant="ghost"
                    className="ms-auto"
                    disabled={busy}
                    aria-label={`Skip ${part.name}`}
                    onClick={() => onSkip(part.id)}
                  >
                    Skip
                  </Button>
                )}
              </div>
              {part.status === "stuck" && part.reason && <p className="type-label-sm">{part.reason}</p>}
              {!UNFINISHED.has(part.status) && part.found && <p className="type-body-sm">{part.found}</p>}
              {part.sources.length > 0 && (
                <ul className="flex flex-col gap-1">
                  {part.sources.map((source) => (
                    <li key={source.host} className="flex flex-wrap items-center gap-2 type-label-sm">
                      <span>{source.host}</span>
                      {(["useful", "not_this"] as const).map((reaction) => (
                        <Button
                          key={reaction}
                          size="sm"
                          variant={source.reaction === reaction ? "secondary" : "ghost"}
                          aria-pressed={source.reaction === reaction}
                          aria-label={`${reaction === "useful" ? "Useful" : "Not this"}: ${source.host}`}
                          disabled={busy}
                          onClick={() => onReact(part.id, source.host, reaction)}
                        >
                          {reaction === "useful" ? "Useful" : "Not this"}
                        </Button>
                      ))}
                    </li>
                  ))}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
