/**
 * The `/api/pursuits` calls. Every id goes into its path encoded; a file's path goes into the
 * query, encoded.
 */
import { apiFetch, apiJson, encodePathSegment } from "../core/api";
import { listFromAnswer } from "../stores/list-answer";
import {
  isRecord,
  readDetail,
  type LessonProgress,
  type Moment,
  type PursuitDetail,
  type PursuitFile,
  type PursuitRecord,
} from "./records";

const base = (id: string) => `/api/pursuits/${encodePathSegment(id)}`;
const listOf = <T>(answer: unknown, key: string, keep: (item: unknown) => item is T): T[] =>
  isRecord(answer) && Array.isArray(answer[key]) ? (answer[key] as unknown[]).filter(keep) : [];

export async function listPursuits(signal?: AbortSignal): Promise<PursuitRecord[]> {
  return listFromAnswer<PursuitRecord>(await apiJson("/api/pursuits", { signal }), "pursuits", "items");
}

/** The pursuit, or null when the service has none; `historyAfter` asks only for later events. */
export async function loadPursuit(
  id: string,
  historyAfter?: string | null,
  signal?: AbortSignal,
): Promise<PursuitDetail | null> {
  const query = historyAfter ? `?history_after=${encodeURIComponent(historyAfter)}` : "";
  const response = await apiFetch(`${base(id)}${query}`, { signal });
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(`Failed to load pursuit (${response.status})`);
  return readDetail(await response.json());
}

export async function renamePursuit(id: string, title: string): Promise<string> {
  const answer = await apiJson<{ title?: unknown }>(base(id), { method: "PATCH", json: { title } });
  return typeof answer?.title === "string" && answer.title ? answer.title : title;
}

export async function mutePursuit(id: string, muted: boolean): Promise<void> {
  await apiJson(`${base(id)}/mute`, { method: "PUT", json: { muted } });
}

/** Deletes the pursuit; one the service no longer has counts as deleted. */
export async function deletePursuit(id: string): Promise<void> {
  const response = await apiFetch(base(id), { method: "DELETE" });
  if (!response.ok && response.status !== 404) throw new Error(`Failed to delete pursuit (${response.status})`);
}

export async function listPursuitFiles(id: string, signal?: AbortSignal): Promise<PursuitFile[]> {
  const answer = await apiJson(`${base(id)}/files`, { signal });
  return listOf(answer, "files", (f): f is PursuitFile => isRecord(f) && typeof f.path === "string");
}

export async function readPursuitFile(id: string, path: string, signal?: AbortSignal): Promise<string> {
  const answer = await apiJson<{ content?: unknown }>(`${base(id)}/file?path=${encodeURIComponent(path)}`, { signal });
  return typeof answer?.content === "string" ? answer.content : "";
}

export async function listPursuitLessons(id: string, signal?: AbortSignal): Promise<LessonProgress[]> {
  const answer = await apiJson(`${base(id)}/lessons`, { signal });
  return listOf(answer, "lessons", (l): l is LessonProgress => isRecord(l) && typeof l.path_id === "string");
}

export async function markLessonKnown(id: string, pathId: string, known: boolean): Promise<void> {
  await apiJson(`${base(id)}/lessons/${encodePathSegment(pathId)}/known`, { method: "POST", json: { known } });
}

export async function listMoments(id: string, signal?: AbortSignal): Promise<Moment[]> {
  const answer = await apiJson(`${base(id)}/moments`, { signal });
  return listOf(answer, "moments", (m): m is Moment => isRecord(m) && typeof m.id === "string");
}

export async function keepMoment(id: string, file: Blob, caption: string): Promise<Moment | null> {
  const form = new FormData();
  form.append("file", file, file instanceof File ? file.name : "moment.jpg");
  form.append("caption", caption);
  const answer = await apiJson<{ moment?: Moment }>(`${base(id)}/moments`, { method: "POST", body: form });
  return answer?.moment ?? null;
}

export interface Handoff {
  goal: string;
  background: string;
}

/** What desktop guidance needs for a step; a failed hand-off makes the step itself the goal. */
export async function requestHandoff(id: string, step: string, app: string): Promise<Handoff> {
  try {
    const answer = await apiJson<Partial<Handoff>>(`${base(id)}/handoff`, { method: "POST", json: { step, app } });
    return { goal: answer?.goal || step, background: answer?.background ?? "" };
  } catch {
    return { goal: step, background: "" };
  }
}

export const pursuitEventsUrl = (id: string) => `${base(id)}/events`;
