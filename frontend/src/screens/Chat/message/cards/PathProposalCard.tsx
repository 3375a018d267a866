import { Button } from "../../../../ui/Button";
import { CardFrame } from "./CardFrame";
import type { PathProposal } from "../parts";
import { INTEGRATION_SOURCE_LABELS } from "../../../../lib/paths/records";

const SOURCE_KINDS: Record<string, string> = INTEGRATION_SOURCE_LABELS;

/** The words "Start learning" sends for a proposal. */
export const buildRequest = (title: string) => `Yes - build "${title}"`;

/** A learning path Pelloch proposes; starting it asks Pelloch to build it. */
export function PathProposalCard({ proposal, onBuild }: { proposal: PathProposal; onBuild?: (text: string) => void }) {
  return (
    <CardFrame component="PellochPathProposalCard" data-proposal-id={proposal.proposal_id}>
      <p className="type-label-sm uppercase opacity-70">Learning path</p>
      <p className="font-semibold">{proposal.title}</p>
      {proposal.one_line && <p>{proposal.one_line}</p>}
      {proposal.integration_sources.length > 0 && (
        <ul className="flex flex-wrap gap-1">
          {proposal.integration_sources.map((source, i) => {
            const label = source.label ?? SOURCE_KINDS[source.kind] ?? source.kind;
            return (
              <li
                key={`${source.kind}-${i}`}
                data-available={source.available ? "true" : "false"}
                title={source.available ? label : `${label} - no longer connected`}
                className={`rounded-full border px-2 text-xs ${source.available ? "" : "opacity-50"}`}
              >
                {label}
              </li>
            );
          })}
        </ul>
      )}
      {onBuild && (
        <div>
          <Button
            size="sm"
            affordanceId="pelloch.path-proposal.start"
            onClick={() => onBuild(buildRequest(proposal.title))}
          >
            Start learning
          </Button>
        </div>
      )}
    </CardFrame>
  );
}
