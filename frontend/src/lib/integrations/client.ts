/**
 * The integration calls of the service and the desktop helpers that go with them. Inside the
 * desktop shell (`isMacDesktop`) folders and coding projects are read together with the device's
 * own view (its identity, its registration, the local discovery) and can be connected; in a
 * browser only the service's side is read, and no bridge command is ever sent.
 *
 * Every call checks the answer's status: a refused DELETE or PUT is a failure the page shows,
 * never a silent success.
 */
import { ApiError, apiFetch, apiJson } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { isMacDesktop } from "../core/bridge";
import { backendBase } from "../core/config";
import { apiPath } from "../core/api-path";
import {
  readAccounts,
  readAppSearch,
  readAuthorizeUrl,
  readCatalog,
  readChoices,
  readCodingAgents,
  readConnectedContext,
  readDevice,
  readDiscovery,
  readFolder,
  readFolders,
  readMcpPoll,
  readMcpServers,
  readMcpSignIn,
  readPairing,
  readRegistration,
  readSkill,
  readSkillPreviews,
  readSkills,
  readTerritory,
  type AgentSummary,
  type AppSearchResult,
  type CatalogEntry,
  type ConnectedContext,
  type DevicePairing,
  type DeviceRecord,
  type Disposition,
  type Folder,
  type LearningChoice,
  type LinkedAccount,
  type McpServer,
  type McpSignIn,
  type Project,
  type Registration,
  type Skill,
  type SkillPreview,
  type SyncScope,
  type Territory,
} from "./records";
import { mergeProjects, visibleFolders } from "./projects";

const query = (values: Record<string, string>) => new URLSearchParams(values).toString();

/** A request whose answer carries nothing: any status outside 2xx is an `ApiError`. */
async function send(path: string, init: Parameters<typeof apiFetch>[1]): Promise<void> {
  const response = await apiFetch(path, init);
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
}

async function json(path: string, init?: Parameters<typeof apiJson>[1]): Promise<unknown> {
  return (await apiJson<unknown>(path, init)) ?? null;
}

// The desktop helpers. The bridge module is imported only when a desktop call is made.

const commands = () => import("../core/commands");

export async function readLocalDevice(): Promise<DeviceRecord> {
  return readDevice(await (await commands()).getLocalIntegrationDevice());
}

/** Starts a collector pass against this backend; the pass runs on its own. */
export async function triggerLocalSync(): Promise<void> {
  await (await commands()).triggerLocalIntegrationSync(backendBase || window.location.origin);
}

export async function registerDevice(device: DeviceRecord): Promise<Registration> {
  return readRegistration(await json("/api/integrations/desktop/sources", { method: "POST", json: device }));
}

async function discoverLocal() {
  return readDiscovery(await (await commands()).discoverLocalCodingProjects());
}

/** The folder the user picks, or null when cancelled (or outside the shell). */
export async function pickVaultFolder(): Promise<string | null> {
  if (!isMacDesktop()) return null;
  const chosen = await (await commands()).pickFolder("Choose an Obsidian vault");
  return typeof chosen === "string" ? chosen : null;
}

// Folders.

export async function loadFolders(): Promise<Folder[]> {
  const folders = readFolders(await json("/api/integrations/folders"));
  if (!isMacDesktop()) return folders;
  const registration = await registerDevice(await readLocalDevice());
  return visibleFolders(folders, registration.device_id);
}

export async function connectFolder(directory: string, label: string | null): Promise<Folder> {
  const device = await readLocalDevice();
  const answer = await json("/api/integrations/desktop/folders", {
    method: "POST",
    json: { ...device, directory, label },
  });
  const folder = readFolder((answer as { folder?: unknown } | null)?.folder);
  await triggerLocalSync();
  return folder;
}

export async function disconnectFolder(directory: string): Promise<void> {
  const device = await readLocalDevice();
  await send(`/api/integrations/desktop/folders?${query({ directory, installation_key: device.installation_key })}`, {
    method: "DELETE",
  });
}

// Coding projects.

export interface ProjectsAnswer {
  agents: AgentSummary[];
  projects: Project[];
  /** Whether the agents come from this computer's discovery. */
  local: boolean;
}

export async function loadProjects(): Promise<ProjectsAnswer> {
  const service = readCodingAgents(await json("/api/integrations/coding-agents"));
  if (!isMacDesktop()) {
    return {
      agents: service.agents,
      projects: service.projects.map((p) => ({ ...p, available_on_this_device: false })),
      local: false,
    };
  }
  const device = await readLocalDevice();
  const [discovery, registration] = await Promise.all([discoverLocal(), registerDevice(device)]);
  const registered = registration.coding_projects.map((p) => p.project_directory);
  return {
    agents: discovery.agents,
    projects: mergeProjects(service.projects, discovery.projects, registered),
    local: true,
  };
}

export async function connectProject(project: Pick<Project, "directory" | "workspaces" | "sync_scope">) {
  const device = await readLocalDevice();
  await json("/api/integrations/desktop/coding-projects", {
    method: "POST",
    json: {
      ...device,
      directory: project.directory,
      workspaces: project.workspaces.length > 0 ? project.workspaces : [project.directory],
      sync_scope: project.sync_scope ?? ("last_30_days" satisfies SyncScope),
    },
  });
  await triggerLocalSync();
}

export async function disconnectProject(directory: string): Promise<void> {
  const device = await readLocalDevice();
  await send(
    `/api/integrations/desktop/coding-projects?${query({ directory, installation_key: device.installation_key })}`,
    { method: "DELETE" },
  );
}

export async function reviewProject(directory: string): Promise<Territory> {
  return readTerritory(
    await json("/api/integrations/coding-projects/territory", { method: "POST", json: { directory } }),
  );
}

export async function loadChoices(directory: string): Promise<LearningChoice[]> {
  return readChoices(await json(`/api/integrations/coding-projects/interests?${query({ directory })}`));
}

export async function saveChoice(choice: {
  directory: string;
  topic: string;
  evidence: string;
  disposition: Disposition;
}): Promise<void> {
  await send("/api/integrations/coding-projects/interests", { method: "PUT", json: choice });
}

// Catalog, app search and the X account.

export async function loadCatalog(signal?: AbortSignal): Promise<CatalogEntry[]> {
  return readCatalog(await json("/api/integrations/catalog?verify=true", { signal }));
}

export async function searchApps(q: string, signal?: AbortSignal): Promise<AppSearchResult[]> {
  return readAppSearch(await json(`/api/integrations/context/apps?${query({ q })}`, { signal }));
}

export async function loadAccounts(): Promise<LinkedAccount[]> {
  return readAccounts(await json("/api/integrations"));
}

/** The address where X asks the user to allow the connection. */
export async function startXConnect(frontendOrigin: string): Promise<string> {
  return readAuthorizeUrl(
    await json(`/api/integrations/x/connect?${query({ frontend_origin: frontendOrigin })}`, { method: "POST" }),
  );
}

export async function disconnectX(): Promise<void> {
  await send("/api/integrations/x", { method: "DELETE" });
}

// Sync devices.

export async function loadDevicePairing(code: string): Promise<DevicePairing> {
  return readPairing(await json(apiPath`/api/sync-devices/pairings/${code}`));
}

export async function approveDevicePairing(code: string): Promise<void> {
  await send(apiPath`/api/sync-devices/pairings/${code}/approve`, { method: "POST" });
}

// Connected apps.

export async function loadConnectedContext(): Promise<ConnectedContext> {
  return readConnectedContext(await json("/api/integrations/context?verify=true"));
}

export async function startAppConnect(toolkit: string, frontendOrigin: string): Promise<string> {
  return readAuthorizeUrl(
    await json(
      `${apiPath`/api/integrations/context/connect/${toolkit}`}?${query({ frontend_origin: frontendOrigin })}`,
      {
        method: "POST",
      },
    ),
  );
}

export async function disconnectAppAccount(id: string): Promise<void> {
  await send(apiPath`/api/integrations/context/accounts/${id}`, { method: "DELETE" });
}

// MCP servers.

export async function loadMcpServers(): Promise<McpServer[]> {
  return readMcpServers(await json("/api/integrations/mcp"));
}

/** Adds a server; the header goes along only when a value was typed. */
export async function addMcpServer(url: string, header?: { name: string; value: string }): Promise<void> {
  const body: Record<string, string> = { url };
  if (header?.value) Object.assign(body, { header_name: header.name, header_value: header.value });
  await json("/api/integrations/mcp", { method: "POST", json: body });
}

export async function startMcpSignIn(id: string): Promise<McpSignIn> {
  return readMcpSignIn(await json(apiPath`/api/integrations/mcp/${id}/sign-in`, { method: "POST" }));
}

export async function pollMcpSignIn(id: string) {
  return readMcpPoll(await json(apiPath`/api/integrations/mcp/${id}/sign-in/poll`, { method: "POST" }));
}

export async function setMcpEnabled(id: string, enabled: boolean): Promise<void> {
  await send(apiPath`/api/integrations/mcp/${id}/enabled`, { method: "PUT", json: { enabled } });
}

export async function refreshMcpTools(id: string): Promise<void> {
  await send(apiPath`/api/integrations/mcp/${id}/refresh`, { method: "POST" });
}

export async function removeMcpServer(id: string): Promise<void> {
  await send(apiPath`/api/integrations/mcp/${id}`, { method: "DELETE" });
}

// Skills.

export async function loadSkills(): Promise<Skill[]> {
  return readSkills(await json("/api/integrations/skills"));
}

export async function previewSkills(source: string): Promise<SkillPreview[]> {
  return readSkillPreviews(await json("/api/integrations/skills/preview", { method: "POST", json: { source } }));
}

/** Adds one skill from a source; answers the skill as the service's check left it. */
export async function addSkill(source: string, name: string): Promise<Skill> {
  return readSkill(await json("/api/integrations/skills", { method: "POST", json: { source, name } }));
}

/** Uploads a zip or a folder's files, each named by its path inside the folder. */
export async function uploadSkillFiles(files: readonly File[]): Promise<Skill[]> {
  const form = new FormData();
  for (const file of files) form.append("files", file, file.webkitRelativePath || file.name);
  return readSkills(await json("/api/integrations/skills/upload", { method: "POST", body: form }));
}

export async function removeSkill(id: string): Promise<void> {
  await send(apiPath`/api/integrations/skills/${id}`, { method: "DELETE" });
}
