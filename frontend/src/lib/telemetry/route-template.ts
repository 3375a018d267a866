// Names a request by its route rather than its address, so spans of one endpoint group together
// whatever ids the address carries.

const COLLECTIONS = new Set([
  "audio",
  "branches",
  "captures",
  "checkpoints",
  "communities",
  "conversations",
  "goals",
  "messages",
  "monitors",
  "posts",
  "sessions",
  "threads",
  "users",
  "visualizations",
]);

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const LONG_HEX = /^[0-9a-f]{16,}$/i;
const WORD = /^[a-z-]+$/;

/** "/api/communities/abc1/posts/42" → "/api/communities/:id/posts/:number". */
export function routeTemplate(path: string): string {
  const segments = path.split("/");
  return segments
    .map((segment, i) => {
      if (!segment) return segment;
      if (/^\d+$/.test(segment)) return ":number";
      if (UUID.test(segment) || LONG_HEX.test(segment) || segment.length > 48) return ":id";
      const before = segments[i - 1];
      if (before && COLLECTIONS.has(before) && !WORD.test(segment)) return ":id";
      return segment;
    })
    .join("/");
}

/** The workflow a request belongs to: "health", the first segment under /api/, or "app". */
export function workflowOf(path: string): string {
  if (path === "/" || path === "/health") return "health";
  if (path === "/api" || path.startsWith("/api/")) {
    const first = path.split("/")[2] ?? "";
    return first ? first.replace(/-/g, "_") : "api";
  }
  return "app";
}
