/**
 * How the coding projects and note folders of the service and of this computer are put together
 * for the panels: the merge of the local discovery into the service's projects, which folders
 * this device shows, and when the page keeps asking the service for progress. Plain functions,
 * no requests.
 */
import { emptyServiceProject, type Folder, type LocalProject, type Project, type ServiceProject } from "./records";

/** Milliseconds since the epoch, or null for a missing or unreadable time. */
function timeOf(value: string | null): number | null {
  if (!value) return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : time;
}

/** The later of two times (as times, so "…+02:00" and "…Z" compare by the moment they name). */
export function laterTime(a: string | null, b: string | null): string | null {
  const ta = timeOf(a);
  const tb = timeOf(b);
  if (ta === null) return tb === null ? (a ?? b) : b;
  if (tb === null) return a;
  return tb > ta ? b : a;
}

function union(first: readonly string[], second: readonly string[]): string[] {
  return [...new Set([...first, ...second])];
}

/**
 * The projects as this computer sees them: each locally discovered project, in discovery order,
 * over its service twin (the service project with the same directory, else the first that counts
 * that directory among its workspaces), then the service projects no local one claimed, which
 * cannot be changed from here. Newest work first; projects without a time last.
 */
export function mergeProjects(
  service: readonly ServiceProject[],
  local: readonly LocalProject[],
  registeredDirectories: readonly string[],
): Project[] {
  const left = new Map(service.map((p) => [p.directory, p]));
  const registered = new Set(registeredDirectories);
  const merged: Project[] = [];
  for (const found of local) {
    let twin = left.get(found.directory);
    if (!twin) twin = [...left.values()].find((p) => p.workspaces.includes(found.directory));
    if (twin) left.delete(twin.directory);
    const connected = registered.has(found.directory) || (!!twin?.connected && !!twin.connected_without_device);
    merged.push({
      ...(twin ?? emptyServiceProject(found.directory)),
      ...found,
      pursuit_id: twin?.pursuit_id ?? null,
      pursuit_title: twin?.pursuit_title ?? null,
      connected,
      connected_at: connected ? (twin?.connected_at ?? null) : null,
      available_on_this_device: true,
      harnesses: union(twin?.harnesses ?? [], found.harnesses),
      workspaces: union(twin?.workspaces ?? [], found.workspaces),
      last_session_at: laterTime(twin?.last_session_at ?? null, found.last_session_at),
    });
  }
  for (const rest of left.values()) merged.push({ ...rest, available_on_this_device: false });
  return sortByRecentWork(merged);
}

export function sortByRecentWork<T extends { last_session_at: string | null }>(projects: T[]): T[] {
  return projects
    .map((project, index) => ({ project, index, time: timeOf(project.last_session_at) }))
    .sort((a, b) => {
      if (a.time === null || b.time === null) return a.time === null ? (b.time === null ? a.index - b.index : 1) : -1;
      return b.time - a.time || a.index - b.index;
    })
    .map((entry) => entry.project);
}

/** The folders this device lists: its own and those bound to no device. */
export function visibleFolders(folders: readonly Folder[], deviceId: string): Folder[] {
  return folders.filter((f) => !f.device_id || f.device_id === deviceId);
}

/** Whether the page should keep reading the projects: some connected one is still being copied or read. */
export function needsProgressPoll(projects: readonly Project[]): boolean {
  return projects.some((p) => p.connected && (p.processing_status === "processing" || p.sync_remaining > 0));
}

export function projectsOfAgent<T extends { harnesses: string[] }>(projects: readonly T[], agentId: string): T[] {
  return projects.filter((p) => p.harnesses.includes(agentId));
}

/** A learning choice's key: the project directory and the topic title. */
export const choiceKey = (directory: string, topic: string) => `${directory}:${topic}`;
