/**
 * QR-code links: the archive records, the body a create and a preview send (empty parts left
 * out), a random tracking code, and the image addresses of a stored code.
 */
import { ApiError, apiFetch, apiJson, apiPath } from "../core/api";
import { backendBase } from "../core/config";
import { isRecord } from "../shared/json-record";
import { listUnder } from "./records";

export const LIMITS = { url: 500, label: 120, private_label: 120 } as const;
export const SIZE_MIN = 12;
export const SIZE_MAX = 36;

export interface TextStyle {
  size: number;
  bold: boolean;
  italic: boolean;
}

export interface QrStyle {
  show_url: boolean;
  label: TextStyle;
  url: TextStyle;
}

export const DEFAULT_STYLE: QrStyle = {
  show_url: true,
  label: { size: 22, bold: false, italic: false },
  url: { size: 18, bold: false, italic: false },
};

export const clampSize = (n: number): number =>
  Number.isFinite(n) ? Math.min(SIZE_MAX, Math.max(SIZE_MIN, Math.round(n))) : SIZE_MIN;

export interface QrDraft {
  url: string;
  label: string;
  private_label: string;
  style: QrStyle;
  track_visits: boolean;
  tracking_code: string | null;
}

/** The body of a create or a preview, without its empty parts. */
export function qrBody(d: QrDraft): Record<string, unknown> {
  const body: Record<string, unknown> = { url: d.url.trim(), style: d.style };
  if (d.label.trim()) body.label = d.label.trim();
  if (d.private_label.trim()) body.private_label = d.private_label.trim();
  if (d.track_visits) {
    body.track_visits = true;
    if (d.tracking_code) body.tracking_code = d.tracking_code;
  }
  return body;
}

/** A random code for visit tracking: 12 letters and digits from the browser's random source. */
export function trackingCode(): string {
  const alphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return [...bytes].map((b) => alphabet[b % alphabet.length]).join("");
}

export interface QrCode {
  id: string;
  url: string;
  label: string;
  private_label: string;
  created_at: string;
  track_visits: boolean;
}

export async function listQrCodes(signal?: AbortSignal): Promise<QrCode[]> {
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  return listUnder(await apiJson("/api/admin/link-qr", { signal }), "codes")
    .flatMap((c) =>
      isRecord(c) && str(c.id)
        ? [
            {
              id: str(c.id),
              url: str(c.url),
              label: str(c.label),
              private_label: str(c.private_label),
              created_at: str(c.created_at),
              track_visits: c.track_visits === true,
            },
          ]
        : [],
    )
    .sort((a, b) => Date.parse(b.created_at) - Date.parse(a.created_at));
}

export const createQrCode = (d: QrDraft) => apiJson("/api/admin/link-qr", { method: "POST", json: qrBody(d) });
export const deleteQrCode = (id: string) => apiJson(apiPath`/api/admin/link-qr/${id}`, { method: "DELETE" });

/** The preview image of a draft, as a blob; a refusal throws with the service's words. */
export async function previewQr(d: QrDraft, signal: AbortSignal): Promise<Blob> {
  const response = await apiFetch("/api/admin/link-qr/preview", { method: "POST", json: qrBody(d), signal });
  if (!response.ok) throw new ApiError(response.status, "The preview couldn't be made");
  return response.blob();
}

export const qrImageUrl = (id: string, hiRes = false, download = false): string => {
  const base = `${backendBase}${apiPath`/api/link-qr/${id}`}.png`;
  if (!download) return base;
  return `${base}?download=true${hiRes ? "&hi_res=true" : ""}`;
};

export const matchesQrSearch = (c: QrCode, q: string): boolean => {
  const t = q.trim().toLowerCase();
  return !t || [c.url, c.label, c.private_label].some((f) => f.toLowerCase().includes(t));
};
