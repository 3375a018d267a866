import { Button } from "../../ui/Button";
import { PursuitResearchResult } from "./PursuitResearchResult";
import { useResearchJob } from "./useResearchJob";

export interface PellochResearchProps {
  jobId: string;
  /** The owning message says the result was already delivered. */
  resultDelivered?: boolean;
  /** Show a completed job even when it was answered in the conversation. */
  showCompleted?: boolean;
}

/** A research job inside an assistant reply; a question it asks is answered in the conversation. */
export function PellochResearch({ jobId, resultDelivered = false, showCompleted = false }: PellochResearchProps) {
  const control = useResearchJob(jobId);
  const { job } = control;
  if (job?.status === "completed" && (resultDelivered || (!showCompleted && job.answered_in_conversation))) return null;
  return (
    <section
      data-component="PellochResearch"
      data-job-id={jobId}
      aria-label="Research from this conversation"
      className="mt-2 flex flex-col gap-1.5 rounded-xl border border-(--color-border-default) p-3"
    >
      {!job && !control.loadFailed && (
        <p role="status" className="type-label-sm">
          Opening your task…
        </p>
      )}
      {control.loadFailed && (
        <div className="flex items-center gap-2">
          <p role="alert" className="type-label-sm">
            Research couldn&apos;t refresh.
          </p>
          <Button size="sm" variant="secondary" onClick={control.reload}>
            Retry
          </Button>
        </div>
      )}
      <PursuitResearchResult control={control} showObjective={false} replyInConversation canContinue />
    </section>
  );
}
