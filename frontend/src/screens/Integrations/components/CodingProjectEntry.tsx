import { useId } from "react";
import { AGENT_LABELS } from "../../../lib/integrations/agents";
import type { Disposition, Project, SyncScope, Territory } from "../../../lib/integrations/records";
import {
  copyProgress,
  harnessLine,
  scopeLine,
  SCOPE_OPTIONS,
  topicsEntry,
  type Tone,
} from "../../../lib/integrations/texts";
import { Switch } from "../../../ui/fields/Switch";
import { SelectField } from "../../../ui/fields/SelectField";
import { relativeTime } from "../../../ui/dates/relative-time";
import { LearningTerritoryReview } from "./LearningTerritoryReview";
import { TraceSyncProgress } from "./TraceSyncProgress";

const TONE_COLOURS: Record<Tone, string> = {
  active: "var(--color-text-link)",
  attention: "var(--color-state-warning-strong)",
  quiet: "var(--color-text-secondary)",
};

export interface CodingProjectEntryProps {
  project: Project;
  desktop: boolean;
  busy: boolean;
  territory: Territory | undefined;
  reviewing: boolean;
  choices: Record<string, Disposition>;
  savingChoice: string | null;
  onConnected: (on: boolean) => void;
  onScope: (scope: SyncScope) => void;
  onReview: () => void;
  onChoose: (topic: string, evidence: string, disposition: Disposition) => void;
  onLearn: (topic: string, evidence: string, disposition: "own" | "curious") => void;
}

/** One project in a coding-agent panel: its switch, history scope, progress, status and map. */
export function CodingProjectEntry(props: CodingProjectEntryProps) {
  const { project, desktop, busy } = props;
  const scopeId = useId();
  const locked = !desktop || !project.available_on_this_device || busy;
  const progress = copyProgress(project);
  const relative = (iso: string) => relativeTime(iso);
  const topics = topicsEntry(project, relative);
  const device = project.device_name?.trim() || "this computer";

  return (
    <li
      data-component="CodingProjectEntry"
      data-directory={project.directory}
      className="flex flex-col gap-3 rounded-lg border border-(--color-border-subtle) p-3"
    >
      <Switch
        checked={project.connected}
        disabled={locked}
        label={project.name}
        description={harnessLine(project, AGENT_LABELS)}
        onChange={props.onConnected}
      />
      <div className="flex flex-col gap-1">
        <label htmlFor={scopeId} className="type-label-sm">
          Session history
        </label>
        <SelectField
          id={scopeId}
          value={project.sync_scope}
          disabled={locked}
          options={SCOPE_OPTIONS.map((o) => ({ value: o.value, label: o.label }))}
          onChange={(e) => props.onScope(e.target.value as SyncScope)}
        />
        <p className="type-body-xs text-(--color-text-secondary)">{scopeLine(project)}</p>
      </div>
      {progress && <TraceSyncProgress progress={progress} />}
      {project.connected && (
        <>
          <p className="type-body-xs text-(--color-text-secondary)">
            Only sessions available on {device} are included. Use Orrivale on another computer to connect its work too.
          </p>
          <dl className="grid grid-cols-1 gap-2 sm:grid-cols-3">
            <div>
              <dt className="type-label-sm">Work found</dt>
              <dd className="type-body-sm">
                {project.last_session_at ? relative(project.last_session_at) : "No recent sessions"}
              </dd>
            </div>
            <div>
              <dt className="type-label-sm">Saved to Orrivale</dt>
              <dd className="type-body-sm">
                {project.last_synced_at ? relative(project.last_synced_at) : project.connected ? "Connected" : "Off"}
              </dd>
            </div>
            <div>
              <dt className="type-label-sm">Topics updated</dt>
              <dd className="type-body-sm" data-tone={topics.tone} style={{ color: TONE_COLOURS[topics.tone] }}>
                {topics.text}
              </dd>
            </div>
          </dl>
          <LearningTerritoryReview
            project={project}
            territory={props.territory}
            reviewing={props.reviewing}
            choices={props.choices}
            savingChoice={props.savingChoice}
            onReview={props.onReview}
            onChoose={props.onChoose}
            onLearn={props.onLearn}
          />
        </>
      )}
    </li>
  );
}
