/**
 * The files a composer holds: their preview address (an object URL for videos and PDF documents,
 * a data URL read from the file for everything else), the images taken from a paste, and HEIC
 * and HEIF pictures converted to JPEG before anything else sees them.
 */

export interface ComposerFile {
  name: string;
  type: string;
  size: number;
  dataUrl: string;
  file: File;
}

const HEIC_TYPES = new Set(["image/heic", "image/heif", "image/heic-sequence", "image/heif-sequence"]);

export function isHeicFile(file: { name: string; type: string }): boolean {
  return HEIC_TYPES.has(file.type.toLowerCase()) || /\.hei[cf]$/i.test(file.name);
}

/** The converted picture's name: the source's name with ".jpg" in place of its ending. */
export function jpegNameFor(name: string): string {
  const dot = name.lastIndexOf(".");
  return `${dot > 0 ? name.slice(0, dot) : name}.jpg`;
}

export type HeicConverter = (blob: Blob) => Promise<Blob>;

/** The converter loads only when a HEIC picture arrives (it carries a whole image decoder). */
export const defaultConverter: HeicConverter = async (blob) => {
  const { heicTo } = await import("heic-to");
  return heicTo({ blob, type: "image/jpeg", quality: 0.9 });
};

/** HEIC and HEIF files become JPEG; a file that fails to convert is dropped and logged. */
export async function normalizeFiles(
  files: readonly File[],
  convert: HeicConverter = defaultConverter,
): Promise<File[]> {
  const out: File[] = [];
  for (const file of files) {
    if (!isHeicFile(file)) {
      out.push(file);
      continue;
    }
    try {
      const jpeg = await convert(file);
      out.push(new File([jpeg], jpegNameFor(file.name), { type: "image/jpeg", lastModified: file.lastModified }));
    } catch (error) {
      console.warn("[Composer] Could not convert a HEIC picture:", file.name, error);
    }
  }
  return out;
}

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function usesObjectUrl(type: string): boolean {
  return type.startsWith("video/") || type === "application/pdf";
}

export async function toComposerFile(file: File): Promise<ComposerFile> {
  const dataUrl = usesObjectUrl(file.type) ? URL.createObjectURL(file) : await readDataUrl(file);
  return { name: file.name, type: file.type, size: file.size, dataUrl, file };
}

export function releaseComposerFile(file: ComposerFile): void {
  if (file.dataUrl.startsWith("blob:")) URL.revokeObjectURL(file.dataUrl);
}

/** The image files of a paste (HEIC and HEIF included); other clipboard files are not taken. */
export function pastedImages(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file") continue;
    const file = item.getAsFile();
    if (file && (file.type.startsWith("image/") || isHeicFile(file))) files.push(file);
  }
  return files;
}
