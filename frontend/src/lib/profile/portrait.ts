/**
 * The portrait crop: a picked image is first scaled so its longer side is at most 720 px, shown
 * in a 188 px circle that zooms from 1 to 2.5 and pans, and saved as a square cut around the
 * chosen centre, drawn at 480 × 480 and sent as "portrait.jpg".
 */
import { apiFetch } from "../core/api";

export const PORTRAIT_WORKING_MAX = 720;
export const PORTRAIT_CIRCLE = 188;
export const PORTRAIT_SIZE = 480;
export const PORTRAIT_ZOOM_MIN = 1;
export const PORTRAIT_ZOOM_MAX = 2.5;
export const PORTRAIT_FILE_NAME = "portrait.jpg";

export interface Size {
  width: number;
  height: number;
}
/** A point as shares (0–1) of the image's width and height. */
export interface Centre {
  x: number;
  y: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The working size: the longer side at most 720 px, never enlarged. */
export function workingSize({ width, height }: Size): Size {
  const scale = Math.min(1, PORTRAIT_WORKING_MAX / Math.max(width, height));
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** The image as drawn in the preview: its shorter side covers the circle, times the zoom. */
export function previewSize(image: Size, zoom: number): Size {
  const scale = (PORTRAIT_CIRCLE * zoom) / Math.min(image.width, image.height);
  return { width: image.width * scale, height: image.height * scale };
}

/** Keeps the circle covered: the centre at least the circle's radius from each edge (a share, at most 0.5). */
export function clampCentre(centre: Centre, image: Size, zoom: number): Centre {
  const shown = previewSize(image, zoom);
  const marginX = Math.min(0.5, PORTRAIT_CIRCLE / 2 / shown.width);
  const marginY = Math.min(0.5, PORTRAIT_CIRCLE / 2 / shown.height);
  return { x: clamp(centre.x, marginX, 1 - marginX), y: clamp(centre.y, marginY, 1 - marginY) };
}

export const clampZoom = (zoom: number) => clamp(Math.round(zoom * 100) / 100, PORTRAIT_ZOOM_MIN, PORTRAIT_ZOOM_MAX);

/** The square cut: side = shorter side / zoom, around the centre, kept inside the image. */
export function cropSquare(image: Size, zoom: number, centre: Centre) {
  const side = Math.min(image.width, image.height) / clampZoom(zoom);
  const x = clamp(centre.x * image.width - side / 2, 0, image.width - side);
  const y = clamp(centre.y * image.height - side / 2, 0, image.height - side);
  return { x, y, side };
}

function canvasBlob(canvas: HTMLCanvasElement, quality: number): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no image"))), "image/jpeg", quality),
  );
}

export class PortraitReadError extends Error {
  override name = "PortraitReadError";
}

/** Reads a picked file into the working image (a JPEG at quality 0.9). */
export async function readPortrait(file: Blob): Promise<{ url: string; size: Size }> {
  if (!file.type.startsWith("image/")) throw new PortraitReadError("That file isn't an image.");
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new PortraitReadError("Couldn't read that image. Try a JPG or PNG.");
  }
  const size = workingSize(bitmap);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  canvas.getContext("2d")?.drawImage(bitmap, 0, 0, size.width, size.height);
  bitmap.close();
  const blob = await canvasBlob(canvas, 0.9);
  return { url: URL.createObjectURL(blob), size };
}

/** Cuts the square from the working image, draws it at 480 × 480 and uploads it; the new address. */
export async function savePortrait(image: HTMLImageElement, zoom: number, centre: Centre): Promise<string> {
  const size = { width: image.naturalWidth, height: image.naturalHeight };
  const { x, y, side } = cropSquare(size, zoom, centre);
  const canvas = document.createElement("canvas");
  canvas.width = PORTRAIT_SIZE;
  canvas.height = PORTRAIT_SIZE;
  canvas.getContext("2d")?.drawImage(image, x, y, side, side, 0, 0, PORTRAIT_SIZE, PORTRAIT_SIZE);
  const blob = await canvasBlob(canvas, 0.88);
  const form = new FormData();
  form.append("file", new File([blob], PORTRAIT_FILE_NAME, { type: "image/jpeg" }));
  const response = await apiFetch("/api/user-profile/avatar", { method: "POST", body: form });
  if (!response.ok) throw new Error(`portrait answered ${response.status}`);
  const body = (await response.json()) as { avatar_url?: string };
  if (typeof body.avatar_url !== "string") throw new Error("no portrait address");
  return body.avatar_url;
}

export async function removePortrait(): Promise<void> {
  const response = await apiFetch("/api/user-profile/avatar", { method: "DELETE" });
  if (!response.ok) throw new Error(`portrait removal answered ${response.status}`);
}
