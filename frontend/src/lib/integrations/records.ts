/**
 * The integration records as the pages read them, each checked where it enters: a reader takes
 * the service's (or the shell's) answer as `unknown` and gives a typed record, or throws an Error
 * naming what was wrong, so a broken answer shows as a failed load and never as an empty list.
 * Fields the service may leave out fall back to their empty value; a field of the wrong type is
 * an error.
 */

import { count, flag, listIn, listOf, objectOf, oneOf, optionalText, text, texts, type Json } from "./fields";

export type SyncScope = "from_now" | "last_30_days" | "all_history";
export type ProcessingStatus = "processing" | "error" | "ready";
export type Disposition = "own" | "curious" | "delegate";

export interface Folder {
  directory: string;
  label: string | null;
  device_id: string | null;
  device_name: string | null;
  last_synced_at: string | null;
  file_count: number;
}

export interface TerritoryTopic {
  title: string;
  evidence: string;
}

export interface Territory {
  topics: TerritoryTopic[];
  sessions_considered: number;
}

export interface ServiceProject {
  directory: string;
  name: string;
  harnesses: string[];
  workspaces: string[];
  connected: boolean;
  connected_at: string | null;
  connected_without_device: boolean;
  sync_scope: SyncScope;
  last_session_at: string | null;
  last_synced_at: string | null;
  device_name: string | null;
  available_session_count: number;
  available_trace_bytes: number;
  mirrored_sessions: number;
  sync_remaining: number;
  sync_remaining_recent: number;
  processing_status: ProcessingStatus | null;
  processing_error: string | null;
  pending_sessions: number;
  insights_updated_at: string | null;
  territory: Territory | null;
  pursuit_id: string | null;
  pursuit_title: string | null;
}

/** A project as the panels show it: the service's record, with where it can be changed. */
export interface Project extends ServiceProject {
  available_on_this_device: boolean;
}

export interface AgentSummary {
  id: string;
  label: string;
  detected: boolean;
  project_count: number;
  last_session_at: string | null;
}

export interface Registration {
  device_id: string;
  coding_projects: Array<{ project_directory: string }>;
}

export interface LearningChoice {
  topic: string;
  disposition: Disposition;
}

export type CatalogStatus = "connected" | "saved_browser" | "not_connected" | "needs_attention" | "unknown";

export interface CatalogEntry {
  id: string;
  kind: string;
  name: string;
  description: string;
  status: CatalogStatus;
  logo: string | null;
}

export interface AppSearchResult {
  slug: string;
  name: string;
  description: string;
  logo: string | null;
  sign_in: boolean;
}

export interface LinkedAccount {
  provider: string;
  status: string;
  username: string | null;
}

export interface DevicePairing {
  name: string;
  platform: string | null;
}

export function readFolder(value: unknown): Folder {
  const what = "folder";
  const r = objectOf(value, what);
  return {
    directory: text(r, "directory", what),
    label: optionalText(r, "label", what),
    device_id: optionalText(r, "device_id", what),
    device_name: optionalText(r, "device_name", what),
    last_synced_at: optionalText(r, "last_synced_at", what),
    file_count: count(r, "file_count", what),
  };
}

export const readFolders = (answer: unknown): Folder[] => listIn(answer, "folders", "folders").map(readFolder);

export function readTerritory(value: unknown): Territory {
  const what = "learning map";
  const r = objectOf(value, what);
  const topics = listOf(r.topics ?? [], `${what}: topics`).map((item) => {
    const t = objectOf(item, `${what} topic`);
    return { title: text(t, "title", `${what} topic`), evidence: optionalText(t, "evidence", `${what} topic`) ?? "" };
  });
  return { topics, sessions_considered: count(r, "sessions_considered", what) };
}

const SCOPES = ["from_now", "last_30_days", "all_history"] as const;
const PROCESSING = ["processing", "error", "ready"] as const;

/** A service project record with nothing known beyond its directory. */
export function emptyServiceProject(directory: string): ServiceProject {
  return readServiceProject({ directory });
}

/** The fields a project has wherever it was found: on the service or on this computer. */
function projectCore(r: Json, what: string) {
  const directory = text(r, "directory", what);
  const workspaces = texts(r, "workspaces", what);
  return {
    directory,
    name: optionalText(r, "name", what) ?? directory,
    harnesses: texts(r, "harnesses", what),
    workspaces: workspaces.length > 0 ? workspaces : [directory],
    last_session_at: optionalText(r, "last_session_at", what),
    available_session_count: count(r, "available_session_count", what),
    available_trace_bytes: count(r, "available_trace_bytes", what),
  };
}

export function readServiceProject(value: unknown): ServiceProject {
  const what = "coding project";
  const r = objectOf(value, what);
  return {
    ...projectCore(r, what),
    connected: flag(r, "connected", what),
    connected_at: optionalText(r, "connected_at", what),
    connected_without_device: flag(r, "connected_without_device", what),
    sync_scope: oneOf(optionalText(r, "sync_scope", what), SCOPES, "last_30_days") as SyncScope,
    last_synced_at: optionalText(r, "last_synced_at", what),
    device_name: optionalText(r, "device_name", what),
    mirrored_sessions: count(r, "mirrored_sessions", what),
    sync_remaining: count(r, "sync_remaining", what),
    sync_remaining_recent: count(r, "sync_remaining_recent", what),
    processing_status: oneOf(optionalText(r, "processing_status", what), PROCESSING, null),
    processing_error: optionalText(r, "processing_error", what),
    pending_sessions: count(r, "pending_sessions", what),
    insights_updated_at: optionalText(r, "insights_updated_at", what),
    territory: r.territory === undefined || r.territory === null ? null : readTerritory(r.territory),
    pursuit_id: optionalText(r, "pursuit_id", what),
    pursuit_title: optionalText(r, "pursuit_title", what),
  };
}

export function readAgent(value: unknown): AgentSummary {
  const what = "coding agent";
  const r = objectOf(value, what);
  return {
    id: text(r, "id", what),
    label: optionalText(r, "label", what) ?? text(r, "id", what),
    detected: flag(r, "detected", what),
    project_count: count(r, "project_count", what),
    last_session_at: optionalText(r, "last_session_at", what),
  };
}

export function readCodingAgents(answer: unknown): { agents: AgentSummary[]; projects: ServiceProject[] } {
  const r = objectOf(answer, "coding agents");
  return {
    agents: listOf(r.agents ?? [], "coding agents: agents").map(readAgent),
    projects: listOf(r.projects ?? [], "coding agents: projects").map(readServiceProject),
  };
}

/** A project found on this computer: what the discovery can know without the service. */
export type LocalProject = Pick<
  ServiceProject,
  | "directory"
  | "name"
  | "harnesses"
  | "workspaces"
  | "last_session_at"
  | "available_session_count"
  | "available_trace_bytes"
> & { remote: string | null };

export function readLocalProject(value: unknown): LocalProject {
  const what = "local coding project";
  const r = objectOf(value, what);
  return { ...projectCore(r, what), remote: optionalText(r, "remote", what) };
}

/** The local discovery the shell answers. */
export function readDiscovery(answer: unknown): { agents: AgentSummary[]; projects: LocalProject[] } {
  const r = objectOf(answer, "local discovery");
  return {
    agents: listOf(r.agents ?? [], "local discovery: agents").map(readAgent),
    projects: listOf(r.projects ?? [], "local discovery: projects").map(readLocalProject),
  };
}

export function readRegistration(answer: unknown): Registration {
  const what = "device registration";
  const r = objectOf(answer, what);
  return {
    device_id: text(r, "device_id", what),
    coding_projects: listOf(r.coding_projects ?? [], `${what}: coding_projects`).map((item) => ({
      project_directory: text(objectOf(item, `${what} project`), "project_directory", `${what} project`),
    })),
  };
}

export interface DeviceRecord {
  installation_key: string;
  name: string;
  platform: string;
}

export function readDevice(answer: unknown): DeviceRecord {
  const what = "device identity";
  const r = objectOf(answer, what);
  return {
    installation_key: text(r, "installation_key", what),
    name: text(r, "name", what),
    platform: text(r, "platform", what),
  };
}

const DISPOSITIONS = ["own", "curious", "delegate"] as const;

/** Learning choices; an entry with an unknown disposition is left out. */
export function readChoices(answer: unknown): LearningChoice[] {
  const list = listIn(answer, "interests", "learning choices");
  const out: LearningChoice[] = [];
  for (const item of list) {
    const r = objectOf(item, "learning choice");
    const disposition = oneOf(optionalText(r, "disposition", "learning choice"), DISPOSITIONS, null);
    if (disposition) out.push({ topic: text(r, "topic", "learning choice"), disposition });
  }
  return out;
}

const CATALOG_STATUSES = ["connected", "saved_browser", "not_connected", "needs_attention", "unknown"] as const;

export function readCatalog(answer: unknown): CatalogEntry[] {
  return listIn(answer, "integrations", "catalog").map((item) => {
    const what = "catalog entry";
    const r = objectOf(item, what);
    return {
      id: text(r, "id", what),
      kind: optionalText(r, "kind", what) ?? "",
      name: text(r, "name", what),
      description: optionalText(r, "description", what) ?? "",
      status: oneOf(optionalText(r, "status", what), CATALOG_STATUSES, "unknown") as CatalogStatus,
      logo: optionalText(r, "logo", what),
    };
  });
}

export function readAppSearch(answer: unknown): AppSearchResult[] {
  return listIn(answer, "apps", "app search").map((item) => {
    const what = "app";
    const r = objectOf(item, what);
    return {
      slug: text(r, "slug", what),
      name: text(r, "name", what),
      description: optionalText(r, "description", what) ?? "",
      logo: optionalText(r, "logo", what),
      sign_in: flag(r, "sign_in", what),
    };
  });
}

export function readAccounts(answer: unknown): LinkedAccount[] {
  return listIn(answer, "integrations", "accounts").map((item) => {
    const what = "account";
    const r = objectOf(item, what);
    return {
      provider: text(r, "provider", what),
      status: optionalText(r, "status", what) ?? "",
      username: optionalText(r, "username", what),
    };
  });
}

export function readPairing(answer: unknown): DevicePairing {
  const r = objectOf(answer, "device pairing");
  return { name: text(r, "name", "device pairing"), platform: optionalText(r, "platform", "device pairing") };
}

/** The authorisation address a sign-in start answers. */
export function readAuthorizeUrl(answer: unknown): string {
  return text(objectOf(answer, "sign-in start"), "authorize_url", "sign-in start");
}

export type ContextAccountStatus = "active" | "revoking" | "revoked" | "unavailable";

export interface ContextAccount {
  id: string;
  toolkit: string;
  label: string;
  status: ContextAccountStatus | string;
  cleanup_error: string | null;
}

export interface ContextSource {
  id: string;
  account_id: string;
  remote_id: string;
  title: string;
  status: string;
  error: string | null;
  synced_at: string | null;
}

export interface ConnectedContext {
  available: boolean;
  accounts: ContextAccount[];
  sources: ContextSource[];
}

export function readConnectedContext(answer: unknown): ConnectedContext {
  const what = "connected apps";
  const r = objectOf(answer, what);
  return {
    available: flag(r, "available", what),
    accounts: listOf(r.accounts ?? [], `${what}: accounts`).map((item) => {
      const a = objectOf(item, "connected account");
      return {
        id: text(a, "id", "connected account"),
        toolkit: text(a, "toolkit", "connected account"),
        label: optionalText(a, "label", "connected account") ?? text(a, "toolkit", "connected account"),
        status: optionalText(a, "status", "connected account") ?? "active",
        cleanup_error: optionalText(a, "cleanup_error", "connected account"),
      };
    }),
    sources: listOf(r.sources ?? [], `${what}: sources`).map((item) => {
      const s = objectOf(item, "kept source");
      return {
        id: text(s, "id", "kept source"),
        account_id: text(s, "account_id", "kept source"),
        remote_id: optionalText(s, "remote_id", "kept source") ?? "",
        title: optionalText(s, "title", "kept source") ?? "",
        status: optionalText(s, "status", "kept source") ?? "",
        error: optionalText(s, "error", "kept source"),
        synced_at: optionalText(s, "synced_at", "kept source"),
      };
    }),
  };
}

/** Whether the connected apps are still changing on the service (and worth reading again). */
export function contextStillChanging(context: ConnectedContext): boolean {
  return (
    context.accounts.some((a) => a.status === "revoking") ||
    context.sources.some((s) => s.status === "queued" || s.status === "syncing")
  );
}

export interface McpServer {
  id: string;
  slug: string;
  name: string;
  url: string;
  status: "ready" | "needs_sign_in" | "error" | string;
  auth: string;
  error: string | null;
  enabled: boolean;
}

export function readMcpServer(value: unknown): McpServer {
  const what = "MCP server";
  const r = objectOf(value, what);
  return {
    id: text(r, "id", what),
    slug: optionalText(r, "slug", what) ?? "",
    name: optionalText(r, "name", what) ?? text(r, "url", what),
    url: text(r, "url", what),
    status: optionalText(r, "status", what) ?? "error",
    auth: optionalText(r, "auth", what) ?? "",
    error: optionalText(r, "error", what),
    enabled: flag(r, "enabled", what),
  };
}

export const readMcpServers = (answer: unknown): McpServer[] =>
  listIn(answer, "servers", "MCP servers").map(readMcpServer);

export type McpSignIn =
  | { kind: "redirect"; authorize_url: string }
  | { kind: "device"; verification_uri: string; user_code: string; interval: number };

export function readMcpSignIn(answer: unknown): McpSignIn {
  const what = "MCP sign-in";
  const r = objectOf(answer, what);
  if (r.kind === "redirect") return { kind: "redirect", authorize_url: text(r, "authorize_url", what) };
  return {
    kind: "device",
    verification_uri: text(r, "verification_uri", what),
    user_code: text(r, "user_code", what),
    interval: count(r, "interval", what) || 5,
  };
}

export function readMcpPoll(answer: unknown): { status: string; interval: number | null } {
  const r = objectOf(answer, "MCP sign-in poll");
  const interval = count(r, "interval", "MCP sign-in poll");
  return { status: optionalText(r, "status", "MCP sign-in poll") ?? "", interval: interval > 0 ? interval : null };
}

export interface Skill {
  id: string;
  name: string;
  description: string;
  status: string;
  review: { summary: string; findings: string[] } | null;
}

export interface SkillPreview {
  name: string;
  description: string;
  folder: string | null;
}

export function readSkill(value: unknown): Skill {
  const what = "skill";
  const r = objectOf(value, what);
  let review: Skill["review"] = null;
  if (r.review !== undefined && r.review !== null) {
    const v = objectOf(r.review, "skill review");
    review = {
      summary: optionalText(v, "summary", "skill review") ?? "",
      findings: listOf(v.findings ?? [], "skill review: findings").map((f) =>
        typeof f === "string" ? f : JSON.stringify(f),
      ),
    };
  }
  return {
    id: text(r, "id", what),
    name: text(r, "name", what),
    description: optionalText(r, "description", what) ?? "",
    status: optionalText(r, "status", what) ?? "",
    review,
  };
}

export const readSkills = (answer: unknown): Skill[] => listIn(answer, "skills", "skills").map(readSkill);

export function readSkillPreviews(answer: unknown): SkillPreview[] {
  return listIn(answer, "skills", "skill preview").map((item) => {
    const r = objectOf(item, "found skill");
    return {
      name: text(r, "name", "found skill"),
      description: optionalText(r, "description", "found skill") ?? "",
      folder: optionalText(r, "folder", "found skill"),
    };
  });
}
