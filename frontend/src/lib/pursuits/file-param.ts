/**
 * The `file` query parameter of a pursuit's workspace: only a path below "sources/" or "files/"
 * whose segments are all real names opens. Empty segments, "." and "..", and backslashes (which
 * browsers and some services read as separators) are refused.
 */
export function acceptedFileParam(value: string | null | undefined): string | null {
  if (!value) return null;
  if (!value.startsWith("sources/") && !value.startsWith("files/")) return null;
  if (value.includes("\\")) return null;
  const segments = value.split("/");
  if (segments.some((s) => s === "" || s === "." || s === "..")) return null;
  return value;
}

/** The file's own name, the last segment of its path. */
export const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
