/**
 * Builds service paths from a template whose dynamic parts are percent-encoded one path segment
 * each, so an id such as "a/b" or "..%2Fadmin" can never change which endpoint is called:
 *
 *   apiPath`/api/auth/user/${userId}`
 *
 * Encoding leaves "." alone, so a part that is "." or ".." would still be read as a directory
 * step; such parts, and empty ones, are refused.
 */
export function encodePathSegment(value: string | number): string {
  const text = String(value);
  if (text === "" || text === "." || text === "..") {
    throw new Error(`Invalid path segment: ${JSON.stringify(text)}`);
  }
  return encodeURIComponent(text);
}

export function apiPath(strings: TemplateStringsArray, ...parts: Array<string | number>): string {
  let out = strings[0] ?? "";
  parts.forEach((part, i) => {
    out += encodePathSegment(part) + (strings[i + 1] ?? "");
  });
  return out;
}
