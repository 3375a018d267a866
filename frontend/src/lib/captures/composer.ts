/**
 * Opening the bookmark composer from anywhere (a shortcut, a paste, the switcher, a screen's
 * button) and saving what it holds. The composer itself is a screen component; this is its state
 * and its one way to the service.
 */
import { createStore } from "../stores/factory";
import { createCapture, uploadCaptureImage, uploadCaptureMedia } from "./client";
import { captureFields, formatDuration, normalizeLinkUrl, voiceFileName, type ComposerKind } from "./compose";
import type { Capture } from "./records";
import { addCapture } from "./store";

export interface VoiceTake {
  blob: Blob;
  durationMs: number;
}

export interface ComposerRequest {
  kind: ComposerKind;
  image?: File | null;
  voice?: VoiceTake | null;
}

export const useComposerStore = createStore<{ request: ComposerRequest | null }>(() => ({ request: null }));

export function openComposer(request: ComposerRequest): void {
  useComposerStore.setState({ request });
}

export function closeComposer(): void {
  useComposerStore.setState({ request: null });
}

export interface ComposerDraft {
  kind: ComposerKind;
  text: string;
  link: string;
  image: File | null;
  file: File | null;
  voice: VoiceTake | null;
  tags: string[];
}

/** Whether the draft can be saved (the composer also waits while saving or converting). */
export function canSave(draft: ComposerDraft): boolean {
  switch (draft.kind) {
    case "link":
      return normalizeLinkUrl(draft.link) !== null;
    case "image":
      return !!draft.image;
    case "file":
      return !!draft.file;
    case "voice":
      return !!draft.voice;
    default:
      return !!draft.text.trim() || !!draft.image;
  }
}

/** Saves the draft on the service and adds the new bookmark to the store; throws the message to show. */
export async function saveDraft(draft: ComposerDraft): Promise<Capture> {
  let capture: Capture | null;
  if (draft.kind === "voice" && draft.voice) {
    const { blob, durationMs } = draft.voice;
    const text = draft.text.trim() || `Voice note (${formatDuration(durationMs)})`;
    capture = await uploadCaptureMedia(blob, voiceFileName(blob.type), text, draft.tags);
  } else if (draft.kind === "file" && draft.file) {
    capture = await uploadCaptureMedia(draft.file, draft.file.name, draft.text, draft.tags);
  } else {
    const url = draft.kind === "link" ? normalizeLinkUrl(draft.link) : null;
    if (draft.kind === "link" && !url) throw new Error("That link doesn't look right.");
    const imageUrl = draft.image ? await uploadCaptureImage(draft.image, draft.image.name) : null;
    capture = await createCapture({ ...captureFields({ text: draft.text, url, imageUrl }), waypoints: draft.tags });
  }
  if (!capture) throw new Error("Failed to save bookmark.");
  addCapture(capture);
  return capture;
}
