/** Uploads of chat attachments: POST /api/files/upload with the file as multipart field "file". */
import { apiFetch } from "../../../lib/core/api";
import type { Attachment } from "../../../lib/conversations/types";

async function failureText(response: Response): Promise<string> {
  const body = await response.text().catch(() => "");
  try {
    const detail = (JSON.parse(body) as { detail?: unknown }).detail;
    if (typeof detail === "string" && detail) return detail;
  } catch {
    /* not JSON */
  }
  return body || `Upload failed (${response.status})`;
}

export async function uploadAttachment(file: File): Promise<Attachment> {
  const form = new FormData();
  form.append("file", file, file.name);
  const response = await apiFetch("/api/files/upload", { method: "POST", body: form });
  if (!response.ok) throw new Error(await failureText(response));
  return (await response.json()) as Attachment;
}
