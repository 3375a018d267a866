/**
 * Saves a blob as a download under a name, through a temporary object URL that is released
 * `keepUrlMs` later (the browser needs it until the save has started).
 */
export function saveBlob(name: string, blob: Blob, keepUrlMs: number): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), keepUrlMs);
}
