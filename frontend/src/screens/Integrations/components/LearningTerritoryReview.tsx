import { choiceKey } from "../../../lib/integrations/projects";
import type { Disposition, Project, Territory } from "../../../lib/integrations/records";
import { pendingMapLine } from "../../../lib/integrations/texts";
import { Button } from "../../../ui/Button";
import { cn } from "../../../lib/shared/cn";

const CHOICES: ReadonlyArray<{ value: Disposition; label: string }> = [
  { value: "own", label: "I want to own this" },
  { value: "curious", label: "I'm curious" },
  { value: "delegate", label: "Happy to delegate" },
];

export interface LearningTerritoryReviewProps {
  project: Project;
  territory: Territory | undefined;
  reviewing: boolean;
  choices: Record<string, Disposition>;
  savingChoice: string | null;
  onReview: () => void;
  onChoose: (topic: string, evidence: string, disposition: Disposition) => void;
  onLearn: (topic: string, evidence: string, disposition: "own" | "curious") => void;
}

/** The learning map of one connected project, with a choice per topic. */
export function LearningTerritoryReview({
  project,
  territory,
  reviewing,
  choices,
  savingChoice,
  onReview,
  onChoose,
  onLearn,
}: LearningTerritoryReviewProps) {
  const processing = project.processing_status === "processing";
  const failed = project.processing_status === "error";
  const headingId = `territory-${project.directory}`;

  let body;
  if (reviewing) {
    body = <p className="type-body-sm text-(--color-text-secondary)">Reading the recent work map...</p>;
  } else if (!territory) {
    if (processing) body = <p className="type-body-sm">{pendingMapLine(project.pending_sessions)}</p>;
    else if (failed)
      body = (
        <div className="flex flex-wrap items-center gap-2">
          <p className="type-body-sm">Your work is saved, but its topics need another look.</p>
          <Button size="sm" variant="secondary" onClick={onReview}>
            Try again
          </Button>
        </div>
      );
    else
      body = (
        <div>
          <Button size="sm" variant="secondary" onClick={onReview}>
            Review recent work
          </Button>
        </div>
      );
  } else if (territory.topics.length === 0) {
    body =
      territory.sessions_considered === 0 ? (
        <p className="type-body-sm">
          No sessions have arrived yet. After your next coding session is copied in, Pelloch will have work to map.
        </p>
      ) : (
        <div className="flex flex-wrap items-center gap-2">
          <p className="type-body-sm">Pelloch could not map these sessions yet. Your synced work is still here.</p>
          <Button size="sm" variant="secondary" onClick={onReview}>
            Try again
          </Button>
        </div>
      );
  } else {
    body = (
      <ul className="flex flex-col gap-3">
        {territory.topics.map((topic) => {
          const key = choiceKey(project.directory, topic.title);
          const chosen = choices[key];
          return (
            <li key={topic.title} className="flex flex-col gap-2 rounded-lg border border-(--color-border-subtle) p-3">
              <p className="type-label-md">{topic.title}</p>
              <p className="type-body-sm text-(--color-text-secondary)">{topic.evidence}</p>
              <div role="group" aria-label={`How you want to treat ${topic.title}`} className="flex flex-wrap gap-2">
                {CHOICES.map((choice) => (
                  <button
                    key={choice.value}
                    type="button"
                    aria-pressed={chosen === choice.value}
                    disabled={savingChoice === key}
                    onClick={() => onChoose(topic.title, topic.evidence, choice.value)}
                    className={cn(
                      "type-button-sm h-8 rounded-full border px-3 disabled:opacity-50",
                      chosen === choice.value
                        ? "border-transparent bg-(--color-button-primary-bg) text-(--color-button-primary-text)"
                        : "border-(--color-border-default) text-(--color-text-primary)",
                    )}
                  >
                    {choice.label}
                  </button>
                ))}
                {(chosen === "own" || chosen === "curious") && (
                  <Button size="sm" variant="link" onClick={() => onLearn(topic.title, topic.evidence, chosen)}>
                    Learn this
                  </Button>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <section
      data-component="LearningTerritoryReview"
      aria-labelledby={headingId}
      className="flex flex-col gap-2 border-t border-(--color-border-subtle) pt-3"
    >
      <h4 id={headingId} className="type-label-md">
        What do you want to understand yourself?
      </h4>
      <p className="type-body-xs text-(--color-text-secondary)">
        Pelloch maps subjects across every connected coding agent in this project from sessions active in the last 30
        days, without judging what you know. You decide what matters, and topics you are happy to delegate stay quiet.
      </p>
      {territory && processing && !reviewing && (
        <p className="type-body-xs text-(--color-text-secondary)">
          Showing your last map. New sessions are still coming in, and the map will refresh once they arrive.
        </p>
      )}
      {body}
      {territory && territory.topics.length > 0 && !reviewing && (
        <div className="flex flex-wrap items-center gap-2">
          <p className="type-body-xs text-(--color-text-tertiary)">
            Based on {territory.sessions_considered} session{territory.sessions_considered === 1 ? "" : "s"} active in
            the last 30 days.
          </p>
          <Button size="xs" variant="ghost" onClick={onReview}>
            Refresh recent work
          </Button>
        </div>
      )}
    </section>
  );
}
