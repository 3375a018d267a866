import type { CodingAgentInfo } from "../../../lib/integrations/agents";
import { projectsOfAgent } from "../../../lib/integrations/projects";
import type { AgentSummary } from "../../../lib/integrations/records";
import { learnPrompt } from "../../../lib/integrations/texts";
import { Skeleton } from "../../../ui/Skeleton";
import type { LocalSources } from "../useLocalSources";
import { CodingProjectEntry } from "./CodingProjectEntry";

export interface CodingAgentsCardProps {
  agent: CodingAgentInfo;
  desktop: boolean;
  sources: LocalSources;
  onLearn: (prompt: string) => void;
}

function emptyText(agent: CodingAgentInfo, desktop: boolean, found: AgentSummary | undefined, local: boolean) {
  if (!desktop)
    return `Open Orrivale for Mac to find ${agent.label} projects and choose which ones can sync. Browsers cannot inspect local coding sessions.`;
  if (local && !found?.detected)
    return `${agent.label} was not found on this computer. Once you use it for a project, it will appear here.`;
  return `No ${agent.label} projects were found yet. Start a session in a project, then return here.`;
}

/** The projects one coding agent was used in, and what the collector may copy of them. */
export function CodingAgentsCard({ agent, desktop, sources, onLearn }: CodingAgentsCardProps) {
  const { state } = sources;
  const projects = projectsOfAgent(state.projects, agent.id);
  const found = state.agents.find((a) => a.id === agent.id);

  return (
    <div data-component="CodingAgentsCard" data-agent={agent.id} className="flex flex-col gap-3">
      <p className="type-body-sm">
        Showing projects where {agent.label} has been used. Access applies to the whole project across supported coding
        agents, so the same repository stays one project.
      </p>
      {state.loading && state.projects.length === 0 ? (
        <Skeleton className="h-16 w-full" />
      ) : projects.length === 0 ? (
        <p className="type-body-sm text-(--color-text-secondary)">
          {emptyText(agent, desktop, found, state.localAgents)}
        </p>
      ) : (
        <ul className="flex flex-col gap-3" aria-label={`${agent.label} projects`}>
          {projects.map((project) => (
            <CodingProjectEntry
              key={project.directory}
              project={project}
              desktop={desktop}
              busy={!!state.projectBusy[project.directory]}
              territory={state.territories[project.directory]}
              reviewing={!!state.reviewing[project.directory]}
              choices={state.choices}
              savingChoice={state.savingChoice}
              onConnected={(on) => void sources.setProjectConnected(project, on)}
              onScope={(scope) => void sources.changeScope(project, scope)}
              onReview={() => void sources.review(project.directory)}
              onChoose={(topic, evidence, disposition) =>
                void sources.choose(project.directory, topic, evidence, disposition)
              }
              onLearn={(topic, evidence, disposition) =>
                onLearn(learnPrompt(disposition, topic, project.name, evidence))
              }
            />
          ))}
        </ul>
      )}
      <p className="type-body-xs text-(--color-text-tertiary)">
        Until you allow a project, the Mac app only looks at project names and activity times - it does not read what
        happened inside your sessions. When you allow one, its sessions are copied to Orrivale with personal details
        (like emails, names, and keys) removed first.
      </p>
    </div>
  );
}
