/**
 * The reading calls of the service (`/api/reading`). Every id goes through `apiPath`; answers
 * are checked by the records module before anyone reads them. Calls throw `ApiError` outside
 * 2xx and `ReadingRecordError` for an answer of the wrong shape.
 */
import { apiFetch, apiJson, apiPath } from "../core/api";
import { ApiError } from "../core/api-error";
import type { Anchor } from "./anchoring";
import {
  parseAnnotations,
  parseContent,
  parseFrame,
  parseMyNote,
  parseNotes,
  parseReply,
  type AnnotationsAnswer,
  type FrameAvailability,
  type MyNote,
  type NotesAnswer,
  type ReadingContent,
  type Reply,
  type Visibility,
} from "./records";

const docPath = (id: string, tail: string) => `${apiPath`/api/reading/docs/${id}`}/${tail}`;

export async function loadContent(id: string, signal?: AbortSignal): Promise<ReadingContent> {
  return parseContent(await apiJson(docPath(id, "content"), { signal }));
}

export async function loadFrame(id: string, signal?: AbortSignal): Promise<FrameAvailability> {
  return parseFrame(await apiJson(docPath(id, "frame"), { signal }));
}

const PDF_FAILED = "Couldn't open the original PDF";

/** The original PDF's bytes, from the service or from the address it gave for them. */
export async function loadOriginalPdf(id: string, signal?: AbortSignal, address: string | null = null): Promise<Blob> {
  // The session goes only to the service's own addresses (the request layer decides that).
  const response = await apiFetch(address ?? docPath(id, "original"), { signal, redirectOn401: address === null });
  if (!response.ok) throw new ApiError(response.status, response.statusText || PDF_FAILED);
  return response.blob();
}

export async function loadAnnotations(id: string, signal?: AbortSignal): Promise<AnnotationsAnswer> {
  return parseAnnotations(await apiJson(docPath(id, "annotations"), { signal }));
}

export async function loadNotes(id: string, communityId: string | null, signal?: AbortSignal): Promise<NotesAnswer> {
  const query = communityId ? `?${new URLSearchParams({ community_id: communityId })}` : "";
  return parseNotes(await apiJson(`${docPath(id, "notes")}${query}`, { signal }));
}

export interface NewNote {
  anchor: Anchor;
  body: string;
  visibility: Visibility;
  community_id: string | null;
}

export async function addNote(docId: string, note: NewNote): Promise<MyNote> {
  return parseMyNote(await apiJson(docPath(docId, "notes"), { method: "POST", json: note }));
}

export async function changeNote(
  noteId: string,
  change: { visibility: Visibility; community_id: string | null },
): Promise<MyNote> {
  return parseMyNote(await apiJson(apiPath`/api/reading/notes/${noteId}`, { method: "PATCH", json: change }));
}

export async function deleteNote(noteId: string): Promise<void> {
  await apiJson(apiPath`/api/reading/notes/${noteId}`, { method: "DELETE" });
}

export async function replyToNote(noteId: string, body: string): Promise<Reply> {
  return parseReply(await apiJson(apiPath`/api/reading/notes/${noteId}/replies`, { method: "POST", json: { body } }));
}

/** Tells the service an annotation was opened; nobody waits for the answer. */
export function reportAnnotationOpened(annotationId: string): void {
  void apiFetch(apiPath`/api/reading/annotations/${annotationId}/events`, {
    method: "POST",
    json: { action: "opened" },
  }).catch(() => undefined);
}
