/**
 * The learning-path calls of the service (`/api/lp4`). Every id in a request path goes through
 * `apiPath`, so an id holding "/" or "?" can never reach another endpoint. Calls that read JSON
 * throw `ApiError` on a non-2xx answer; the ones whose failure means something else (a path that
 * is gone, a lesson that is locked, a report nobody waits for) say so in their comment.
 */
import { ApiError, apiFetch, apiJson, apiPath } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { openEventStream, type StreamEvent } from "../events/event-stream";
import { listFromAnswer } from "../stores/list-answer";
import type {
  Beat,
  CutsView,
  IntegrationSource,
  IntegrationSources,
  PathDetail,
  PathListEntry,
  PathVersion,
  PathVersionSnapshot,
  PersonalizationProposal,
  PersonalizationRequest,
  ReadAlongView,
  SteerAnswer,
} from "./records";

type Json = Record<string, unknown>;

async function post<T = Json>(path: string, json: unknown = {}): Promise<T> {
  return ((await apiJson<T>(path, { method: "POST", json })) ?? {}) as T;
}

async function get<T = Json>(path: string, signal?: AbortSignal): Promise<T> {
  return ((await apiJson<T>(path, { signal })) ?? {}) as T;
}

/** Reports nobody waits for: a failure of any kind is swallowed. */
function report(path: string, json: unknown): void {
  void apiFetch(path, { method: "POST", json }).catch(() => undefined);
}

// Paths

export type PathDepth = "overview" | "mastery";

export async function createPath(
  goalText: string,
  options: { depth?: PathDepth; sourceUrls?: string[] } = {},
): Promise<{ path_id: string; entry_checkpoint_id?: string | null }> {
  const body: Json = { goal_text: goalText, depth: options.depth ?? "overview" };
  if (options.sourceUrls && options.sourceUrls.length > 0) body.source_urls = options.sourceUrls;
  return post("/api/lp4/paths", body);
}

/** The user's paths; an answer that is not a list is an error, not an empty list. */
export async function listPaths(signal?: AbortSignal): Promise<PathListEntry[]> {
  return listFromAnswer<PathListEntry>(await apiJson("/api/lp4/paths", { signal }), "paths", "items");
}

/** The path with its lessons, or null when the service has no such path (404). */
export async function loadPath(id: string, signal?: AbortSignal): Promise<PathDetail | null> {
  const response = await apiFetch(apiPath`/api/lp4/paths/${id}`, { signal });
  if (response.status === 404) return null;
  if (!response.ok) throw new ApiError(response.status, `Failed to load path (${response.status})`);
  return (await response.json()) as PathDetail;
}

export async function renamePath(id: string, displayTitle: string): Promise<{ display_title: string }> {
  return ((await apiJson(apiPath`/api/lp4/paths/${id}`, {
    method: "PATCH",
    json: { display_title: displayTitle },
  })) ?? { display_title: displayTitle }) as { display_title: string };
}

/** Deleting a path that is already gone (404) counts as done. */
export async function deletePath(id: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/lp4/paths/${id}`, { method: "DELETE" });
  if (response.ok || response.status === 404) return;
  throw new ApiError(response.status, await errorMessageOf(response));
}

export async function mutePath(id: string, muted: boolean): Promise<void> {
  await apiJson(apiPath`/api/lp4/paths/${id}/mute`, { method: "PUT", json: { muted } });
}

/** The path's summary in Markdown; empty text when it cannot be had. */
export async function loadPathSummary(id: string): Promise<string> {
  try {
    const answer = await get<{ summary_md?: unknown }>(apiPath`/api/lp4/paths/${id}/summary`);
    return typeof answer.summary_md === "string" ? answer.summary_md : "";
  } catch {
    return "";
  }
}

/** Asking again while the service already extends the path (409) counts as done. */
export async function goFurther(id: string): Promise<void> {
  const response = await apiFetch(apiPath`/api/lp4/paths/${id}/go-further`, { method: "POST" });
  if (response.ok || response.status === 409) return;
  throw new ApiError(response.status, await errorMessageOf(response));
}

/** The new id of a path made under the old system, or null when there is none (404). */
export async function resolveMigratedPath(legacyId: string): Promise<string | null> {
  const response = await apiFetch(apiPath`/api/lp4/paths/migrated-from/${legacyId}`);
  if (response.status === 404) return null;
  if (!response.ok) throw new ApiError(response.status, `Failed to resolve migrated path (${response.status})`);
  const answer = (await response.json()) as { path_id?: unknown };
  return typeof answer.path_id === "string" ? answer.path_id : null;
}

export async function listPathVersions(id: string): Promise<PathVersion[]> {
  const answer = await get<{ versions?: PathVersion[] }>(apiPath`/api/lp4/paths/${id}/versions`);
  return Array.isArray(answer.versions) ? answer.versions : [];
}

export async function loadPathVersion(id: string, version: number): Promise<PathVersionSnapshot> {
  return get<PathVersionSnapshot>(apiPath`/api/lp4/paths/${id}/versions/${version}`);
}

export async function preparePath(id: string): Promise<void> {
  await post(apiPath`/api/lp4/paths/${id}/prepare`, { retry: false });
}

export async function retryPreparation(id: string): Promise<void> {
  await post(apiPath`/api/lp4/paths/${id}/prepare`, { retry: true });
}

// Lessons

export type OpenCheckpointResult = { locked: true } | ({ locked: false } & Json);

/** Opens a lesson; a lesson the learner may not open yet (423) gives `{ locked: true }`. */
export async function openCheckpoint(checkpointId: string): Promise<OpenCheckpointResult> {
  const response = await apiFetch(apiPath`/api/lp4/checkpoints/${checkpointId}/open`, {
    method: "POST",
    json: {},
  });
  if (response.status === 423) return { locked: true };
  if (!response.ok) throw new ApiError(response.status, await errorMessageOf(response));
  const text = await response.text();
  return { ...(text ? (JSON.parse(text) as Json) : {}), locked: false };
}

/** Closes a lesson. A refusal (409) throws `ApiError` whose message is meant for the learner. */
export async function closeCheckpoint(checkpointId: string): Promise<{ recap?: Beat } & Json> {
  return post(apiPath`/api/lp4/checkpoints/${checkpointId}/close`, {});
}

export function markBeatViewed(checkpointId: string, beatId: string): void {
  report(apiPath`/api/lp4/checkpoints/${checkpointId}/viewed`, { beat_id: beatId });
}

export function reportDwell(pathId: string, beatId: string, dwellSeconds: number): void {
  const seconds = Math.max(1, Math.round(Number.isFinite(dwellSeconds) ? dwellSeconds : 1));
  report(apiPath`/api/lp4/paths/${pathId}/advance`, { beat_id: beatId, dwell_seconds: seconds });
}

// Beats

export async function checkAnswer(beatId: string, answer: string): Promise<{ graded?: Json } & Json> {
  return post(apiPath`/api/lp4/beats/${beatId}/check`, { answer });
}

export async function skipCheck(beatId: string): Promise<{ beat?: Beat }> {
  return post(apiPath`/api/lp4/beats/${beatId}/skip`, {});
}

export async function submitPrediction(
  beatId: string,
  prediction: Json,
): Promise<{ correct?: boolean; reveal?: unknown }> {
  return post(apiPath`/api/lp4/beats/${beatId}/predict`, { prediction });
}

export async function runCode(beatId: string, code: string): Promise<{ graded?: Json } & Json> {
  return post(apiPath`/api/lp4/beats/${beatId}/run`, { code });
}

export async function traceCode(beatId: string, code: string): Promise<Json> {
  return post(apiPath`/api/lp4/beats/${beatId}/debug`, { code });
}

/** The file name extension a voice recording of this type is sent with. */
export function voiceExtension(mimeType: string): string {
  if (mimeType.includes("mp4")) return "m4a";
  if (mimeType.includes("mpeg")) return "mp3";
  if (mimeType.includes("wav")) return "wav";
  if (mimeType.includes("ogg")) return "ogg";
  return "webm";
}

export async function submitVoice(beatId: string, audio: Blob): Promise<void> {
  const form = new FormData();
  form.append("audio", audio, `checkin.${voiceExtension(audio.type)}`);
  await apiJson(apiPath`/api/lp4/beats/${beatId}/voice`, { method: "POST", body: form });
}

export function reportWidgetEvent(beatId: string, eventType: string, data: unknown): void {
  report(apiPath`/api/lp4/beats/${beatId}/widget-event`, { event_type: eventType, data });
}

// Re-planning and revisions

export async function steerByText(pathId: string, text: string): Promise<SteerAnswer> {
  return post(apiPath`/api/lp4/paths/${pathId}/steer`, { text });
}

export async function loadLessonRevision(checkpointId: string): Promise<{ revision?: Json | null }> {
  return get(apiPath`/api/lp4/checkpoints/${checkpointId}/lesson-revision`);
}

export async function decideLessonRevision(
  checkpointId: string,
  revisionId: string,
  decision: "apply" | "dismiss",
): Promise<{ revision?: Json | null }> {
  return post(apiPath`/api/lp4/checkpoints/${checkpointId}/lesson-revisions/${revisionId}/decision`, { decision });
}

// Shared paths

/** The read-along view of a shared path, or null when the path is not shared. */
export async function loadReadAlong(pathId: string): Promise<ReadAlongView | null> {
  const answer = await get<ReadAlongView & { shared?: boolean }>(apiPath`/api/lp4/paths/${pathId}/read-along`);
  if (answer.shared !== true) return null;
  const { shared: _shared, ...view } = answer;
  return view;
}

export async function openPathSource(pathId: string, index: number): Promise<{ doc_id?: string }> {
  return ((await apiJson(apiPath`/api/lp4/paths/${pathId}/sources/${index}/open`, { method: "POST" })) ?? {}) as {
    doc_id?: string;
  };
}

/** Other readers' cuts of this path, or null when the service offers none. */
export async function loadCuts(pathId: string): Promise<CutsView | null> {
  const answer = await get<CutsView>(apiPath`/api/lp4/paths/${pathId}/cuts`);
  return answer.available === true ? answer : null;
}

export async function followCut(
  pathId: string,
  sourcePathId: string,
  version: number | null,
): Promise<{ status?: string; reason?: string }> {
  return post(apiPath`/api/lp4/paths/${pathId}/cuts/follow`, { source_path_id: sourcePathId, version });
}

export async function loadPersonalization(pathId: string): Promise<PersonalizationProposal> {
  return get(apiPath`/api/lp4/paths/${pathId}/personalize`);
}

export async function personalizePath(
  pathId: string,
  request: PersonalizationRequest,
): Promise<{ status?: string; reason?: string }> {
  const body: Json = { known: request.known, gaps: request.gaps, changes: request.changes };
  if (request.note) body.note = request.note;
  return post(apiPath`/api/lp4/paths/${pathId}/personalize`, body);
}

// Pinned material

export async function loadIntegrationSources(pathId: string): Promise<IntegrationSources> {
  const answer = await get<Partial<IntegrationSources>>(apiPath`/api/lp4/paths/${pathId}/integration-sources`);
  return {
    sources: Array.isArray(answer.sources) ? answer.sources : [],
    candidates: Array.isArray(answer.candidates) ? answer.candidates : [],
  };
}

export async function saveIntegrationSources(pathId: string, paths: string[]): Promise<IntegrationSource[]> {
  const answer = ((await apiJson<{ sources?: IntegrationSource[] }>(
    apiPath`/api/lp4/paths/${pathId}/integration-sources`,
    { method: "PUT", json: { paths } },
  )) ?? {}) as { sources?: IntegrationSource[] };
  return Array.isArray(answer.sources) ? answer.sources : [];
}

/** Where the path's event stream is read. */
export function pathEventsUrl(pathId: string): string {
  return apiPath`/api/lp4/paths/${pathId}/events`;
}

/**
 * Follows the path's events until the returned function is called: "lp4:stream_open" at each
 * (re)opening, then the path's own events and "connected".
 */
export function openPathEvents(pathId: string, listener: (event: StreamEvent) => void): () => void {
  return openEventStream(pathEventsUrl(pathId), "path_id", pathId, "lp4:stream_open", listener);
}

/** The id of the path's assistant conversation. */
export async function findPathConversation(pathId: string): Promise<string | null> {
  const answer = await get<{ id?: unknown }>(apiPath`/api/conversations/for-path/${pathId}`);
  return typeof answer.id === "string" ? answer.id : null;
}
