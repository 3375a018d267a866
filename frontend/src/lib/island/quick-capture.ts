/**
 * The island's bookmark: what the user is looking at saved as a capture. A page with a URL (and
 * "capture url" checked) becomes a link capture that the service summarises, a screenshot an image
 * capture with an optional caption, anything else a text capture.
 */
import { apiFetch } from "../core/api";
import { createIslandConversation } from "./service";

export interface QuickCaptureInput {
  caption: string;
  captureUrl: boolean;
  sourceUrl: string | null;
  screenshot: string | null;
  pageText: string | null;
  conversationId: string | null;
}

export interface SavedCapture {
  captureId: string;
  conversationId: string | null;
}

function pngOf(base64: string): Blob {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new Blob([bytes], { type: "image/png" });
}

async function uploadScreenshot(base64: string): Promise<string> {
  const form = new FormData();
  form.append("file", pngOf(base64), "screenshot.png");
  const response = await apiFetch("/api/captures/images", { method: "POST", body: form });
  if (!response.ok) throw new Error(`Failed to upload screenshot: ${response.status}`);
  const { image_url } = (await response.json()) as { image_url?: unknown };
  if (typeof image_url !== "string") throw new Error("Failed to upload screenshot: no image_url");
  return image_url;
}

async function createCapture(body: Record<string, unknown>): Promise<string> {
  const response = await apiFetch("/api/captures/", { method: "POST", json: { ...body, waypoints: [] } });
  if (!response.ok) throw new Error(`Failed to save capture: ${response.status}`);
  const { id } = (await response.json()) as { id?: unknown };
  if (typeof id !== "string" || !id) throw new Error("Failed to save capture: no id");
  return id;
}

/** Null when there is nothing to save (no screenshot, no caption and no URL). */
export async function saveQuickCapture(input: QuickCaptureInput): Promise<SavedCapture | null> {
  const caption = input.caption.trim();
  const { sourceUrl, screenshot, conversationId } = input;
  if (input.captureUrl && sourceUrl) {
    const imageUrl = screenshot ? await uploadScreenshot(screenshot) : null;
    const captureId = await createCapture({
      content: caption || null,
      content_type: "link",
      url: sourceUrl,
      image_url: imageUrl,
      conversation_id: conversationId,
    });
    const summary = await apiFetch("/api/captures/process-link", {
      method: "POST",
      json: {
        capture_id: captureId,
        url: sourceUrl,
        provider: "anthropic",
        page_text: input.pageText?.trim() || null,
        screenshot_base64: screenshot,
      },
    });
    if (!summary.ok) throw new Error(`Failed to summarize link: ${summary.status}`);
    return { captureId, conversationId };
  }
  if (screenshot) {
    const imageUrl = await uploadScreenshot(screenshot);
    const captureId = await createCapture({
      content: caption || null,
      content_type: caption ? "mixed" : "image",
      url: sourceUrl,
      image_url: imageUrl,
      conversation_id: conversationId,
    });
    return { captureId, conversationId };
  }
  const text = [caption, sourceUrl ? `Source: ${sourceUrl}` : ""].filter(Boolean).join("\n\n");
  if (!text) return null;
  const conversation = conversationId ?? (await createIslandConversation(text));
  const captureId = await createCapture({ content: text, content_type: "text", conversation_id: conversation });
  return { captureId, conversationId: conversation };
}
