/**
 * The Integrations screen's local sources: note folders and coding projects, with their busy
 * flags, learning maps and learning choices, and the actions the Obsidian and coding-agent panels
 * take. Everything lives while the screen is mounted; answers that land after it closed are
 * dropped, and the progress poll (every 5 s, only while a connected project is still being
 * copied or read and the page is visible) stops with it.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import * as client from "../../lib/integrations/client";
import { choiceKey, needsProgressPoll } from "../../lib/integrations/projects";
import type { AgentSummary, Disposition, Folder, Project, SyncScope, Territory } from "../../lib/integrations/records";
import { failureText, vaultLabel } from "../../lib/integrations/texts";

export const PROGRESS_POLL_MS = 5_000;

export interface LocalSourcesState {
  loading: boolean;
  error: string | null;
  folders: Folder[];
  agents: AgentSummary[];
  /** Whether `agents` is this computer's discovery. */
  localAgents: boolean;
  projects: Project[];
  folderBusy: boolean;
  projectBusy: Record<string, boolean>;
  territories: Record<string, Territory>;
  reviewing: Record<string, boolean>;
  choices: Record<string, Disposition>;
  savingChoice: string | null;
}

const INITIAL: LocalSourcesState = {
  loading: true,
  error: null,
  folders: [],
  agents: [],
  localAgents: false,
  projects: [],
  folderBusy: false,
  projectBusy: {},
  territories: {},
  reviewing: {},
  choices: {},
  savingChoice: null,
};

function territoriesOf(projects: Project[], into: Record<string, Territory>): Record<string, Territory> {
  const next = { ...into };
  for (const p of projects) if (p.territory) next[p.directory] = p.territory;
  return next;
}

export function useLocalSources() {
  const [state, setState] = useState<LocalSourcesState>(INITIAL);
  const mounted = useRef(true);
  const stateRef = useRef(state);
  stateRef.current = state;

  const update = useCallback((change: (s: LocalSourcesState) => Partial<LocalSourcesState>) => {
    if (mounted.current) setState((s) => ({ ...s, ...change(s) }));
  }, []);

  const readChoices = useCallback(
    async (projects: Project[]) => {
      const connected = projects.filter((p) => p.connected);
      const answers = await Promise.all(
        connected.map((p) =>
          client.loadChoices(p.directory).then(
            (list) => ({ p, list }),
            () => null,
          ),
        ),
      );
      const choices: Record<string, Disposition> = {};
      for (const answer of answers) {
        if (!answer) continue;
        for (const c of answer.list) choices[choiceKey(answer.p.directory, c.topic)] = c.disposition;
      }
      update((s) => ({ choices: { ...s.choices, ...choices } }));
    },
    [update],
  );

  const reload = useCallback(async () => {
    update(() => ({ loading: true }));
    try {
      const [projects, folders] = await Promise.all([client.loadProjects(), client.loadFolders()]);
      update((s) => ({
        loading: false,
        error: null,
        folders,
        agents: projects.agents,
        localAgents: projects.local,
        projects: projects.projects,
        territories: territoriesOf(projects.projects, s.territories),
      }));
      void readChoices(projects.projects);
    } catch {
      update(() => ({ loading: false, error: "Could not load your connections." }));
    }
  }, [readChoices, update]);

  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  const polling = needsProgressPoll(state.projects);
  useEffect(() => {
    if (!polling) return;
    const timer = window.setInterval(() => {
      if (document.hidden) return;
      client.loadProjects().then(
        (answer) =>
          update((s) => ({
            agents: answer.agents,
            localAgents: answer.local,
            projects: answer.projects,
            territories: territoriesOf(answer.projects, s.territories),
          })),
        () => undefined,
      );
    }, PROGRESS_POLL_MS);
    return () => window.clearInterval(timer);
  }, [polling, update]);

  const folderAction = useCallback(
    async (run: () => Promise<unknown>, fallback: string): Promise<boolean> => {
      update(() => ({ folderBusy: true }));
      try {
        await run();
        update(() => ({ folderBusy: false }));
        await reload();
        return true;
      } catch (error) {
        update(() => ({ folderBusy: false, error: failureText(error, fallback) }));
        return false;
      }
    },
    [reload, update],
  );

  const connectFolder = useCallback(
    (path: string) => {
      const directory = path.trim();
      return folderAction(
        () => client.connectFolder(directory, vaultLabel(directory)),
        "Could not connect that folder.",
      );
    },
    [folderAction],
  );

  const disconnectFolder = useCallback(
    (directory: string) => folderAction(() => client.disconnectFolder(directory), "Could not disconnect that folder."),
    [folderAction],
  );

  const setBusy = useCallback(
    (directory: string, busy: boolean) => update((s) => ({ projectBusy: { ...s.projectBusy, [directory]: busy } })),
    [update],
  );

  const setProjectConnected = useCallback(
    async (project: Project, on: boolean) => {
      setBusy(project.directory, true);
      try {
        if (on) await client.connectProject(project);
        else await client.disconnectProject(project.directory);
        setBusy(project.directory, false);
        await reload();
      } catch (error) {
        setBusy(project.directory, false);
        update(() => ({
          error: failureText(error, on ? "Could not connect that project." : "Could not disconnect that project."),
        }));
      }
    },
    [reload, setBusy, update],
  );

  const replaceProject = useCallback(
    (project: Project) =>
      update((s) => ({ projects: s.projects.map((p) => (p.directory === project.directory ? project : p)) })),
    [update],
  );

  const changeScope = useCallback(
    async (project: Project, scope: SyncScope) => {
      const changed = { ...project, sync_scope: scope };
      replaceProject(changed);
      if (!project.connected) return;
      setBusy(project.directory, true);
      try {
        await client.connectProject(changed);
        setBusy(project.directory, false);
        await reload();
      } catch (error) {
        setBusy(project.directory, false);
        replaceProject(project);
        update(() => ({ error: failureText(error, "Could not update that project's history access.") }));
      }
    },
    [reload, replaceProject, setBusy, update],
  );

  const review = useCallback(
    async (directory: string) => {
      update((s) => ({ reviewing: { ...s.reviewing, [directory]: true } }));
      try {
        const territory = await client.reviewProject(directory);
        update((s) => ({
          reviewing: { ...s.reviewing, [directory]: false },
          territories: { ...s.territories, [directory]: territory },
        }));
      } catch (error) {
        update((s) => ({
          reviewing: { ...s.reviewing, [directory]: false },
          error: failureText(error, "Could not review that project's recent work."),
        }));
      }
    },
    [update],
  );

  const choose = useCallback(
    async (directory: string, topic: string, evidence: string, disposition: Disposition) => {
      const key = choiceKey(directory, topic);
      update(() => ({ savingChoice: key }));
      try {
        await client.saveChoice({ directory, topic, evidence, disposition });
        update((s) => ({ savingChoice: null, choices: { ...s.choices, [key]: disposition } }));
      } catch (error) {
        update(() => ({ savingChoice: null, error: failureText(error, "Could not save that learning choice.") }));
      }
    },
    [update],
  );

  const showError = useCallback((text: string) => update(() => ({ error: text })), [update]);

  return {
    state,
    reload,
    showError,
    connectFolder,
    disconnectFolder,
    setProjectConnected,
    changeScope,
    review,
    choose,
  };
}

export type LocalSources = ReturnType<typeof useLocalSources>;
