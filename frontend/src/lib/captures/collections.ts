/**
 * Collections of bookmarks: the user's own (a service collection, or one kept on this client until
 * the service knows it) and the automatic ones, one for every tag that at least two bookmarks
 * share. Tags are compared normalised, so spellings that differ in case or spacing are one.
 */
import type { Capture, CaptureCollection } from "./records";
import { byNewest } from "./display";
import { isLessonTag, normalizeTag } from "./tags";

export interface ShownCollection {
  key: string;
  title: string;
  tag: string;
  members: Capture[];
  /** The user made it ("you"), or it formed from shared tags ("Pelloch"). */
  madeBy: "you" | "Pelloch";
  collection: CaptureCollection | null;
}

/** Server collections first, then local ones the server lacks; `keptLocal` drops what it now has. */
export function mergeCollections(
  server: readonly CaptureCollection[],
  local: readonly CaptureCollection[],
): { merged: CaptureCollection[]; keptLocal: CaptureCollection[] } {
  const serverTags = new Set(server.map((c) => normalizeTag(c.waypoint)));
  const keptLocal = local.filter((c) => !serverTags.has(normalizeTag(c.waypoint)));
  return { merged: [...server, ...keptLocal], keptLocal };
}

const ACRONYMS: Record<string, string> = {
  "3d": "3D",
  agi: "AGI",
  ai: "AI",
  api: "API",
  apis: "APIs",
  ar: "AR",
  cpu: "CPU",
  gpu: "GPU",
  gpus: "GPUs",
  ios: "iOS",
  iot: "IoT",
  llm: "LLM",
  llms: "LLMs",
  mcp: "MCP",
  ml: "ML",
  nlp: "NLP",
  pdf: "PDF",
  rag: "RAG",
  rl: "RL",
  rlm: "RLM",
  saas: "SaaS",
  seo: "SEO",
  sql: "SQL",
  ui: "UI",
  ux: "UX",
  vr: "VR",
};

function titleCase(tag: string): string {
  return tag
    .split(" ")
    .map((w) => ACRONYMS[w] ?? (w ? w[0]!.toUpperCase() + w.slice(1) : w))
    .join(" ");
}

/** Each normalised tag (lesson tags left out) with the bookmarks carrying it, newest first. */
export function tagGroups(captures: readonly Capture[]): Map<string, { members: Capture[]; spellings: string[] }> {
  const groups = new Map<string, { members: Capture[]; spellings: string[] }>();
  for (const capture of [...captures].sort(byNewest)) {
    const seen = new Set<string>();
    for (const raw of capture.waypoints) {
      if (isLessonTag(raw)) continue;
      const tag = normalizeTag(raw);
      if (!tag || seen.has(tag)) continue;
      seen.add(tag);
      const group = groups.get(tag) ?? { members: [], spellings: [] };
      group.members.push(capture);
      group.spellings.push(raw.trim().replace(/\s+/g, " "));
      groups.set(tag, group);
    }
  }
  return groups;
}

/** The number of tags that form a collection (carried by at least two bookmarks). */
export function sharedTagCount(captures: readonly Capture[]): number {
  return [...tagGroups(captures).values()].filter((g) => g.members.length >= 2).length;
}

/** How many bookmarks share at least one tag with another bookmark. */
export function overlapCount(captures: readonly Capture[]): number {
  const shared = new Set<string>();
  for (const group of tagGroups(captures).values()) {
    if (group.members.length >= 2) for (const c of group.members) shared.add(c.id);
  }
  return shared.size;
}

/** The collections the screen shows: the user's in list order, then the automatic ones. */
export function shownCollections(
  collections: readonly CaptureCollection[],
  captures: readonly Capture[],
): ShownCollection[] {
  const groups = tagGroups(captures);
  const used = new Set<string>();
  const out: ShownCollection[] = [];
  for (const collection of collections) {
    const tag = normalizeTag(collection.waypoint);
    used.add(tag);
    const members = groups.get(tag)?.members ?? [];
    if (members.length === 0) continue;
    out.push({ key: collection.id, title: collection.title, tag, members, madeBy: "you", collection });
  }
  const automatic = [...groups.entries()]
    .filter(([tag, g]) => g.members.length >= 2 && !used.has(tag))
    .sort(([ta, a], [tb, b]) => b.members.length - a.members.length || (ta < tb ? -1 : ta > tb ? 1 : 0));
  for (const [tag, g] of automatic) {
    const spelled = g.spellings.find((s) => s !== s.toLowerCase());
    out.push({
      key: `wp:${tag}`,
      title: spelled ?? titleCase(tag),
      tag,
      members: g.members,
      madeBy: "Pelloch",
      collection: null,
    });
  }
  return out;
}

/** 31-multiplier string hash, unsigned 32-bit. */
export function stringHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h;
}

/** The accents of the six editorial plates (tools/avatar-plates.mjs draws them). */
export const PLATE_ACCENTS = ["#343c9f", "#b93427", "#6c665c", "#bb8602", "#45872e", "#363459"] as const;

/** The cover of a collection whose art the service has not drawn yet: one of the editorial plates. */
export function fallbackPlate(key: string): { url: string; accent: string } {
  const n = stringHash(key) % 6;
  return { url: `/avatars/plates/plate-${n + 1}.webp`, accent: PLATE_ACCENTS[n]! };
}

/** The set of server collections still waiting for their art, as one comparable key. */
export function missingPlatesKey(collections: readonly CaptureCollection[]): string {
  return collections
    .filter((c) => !c.id.startsWith("waypoint:") && !c.plate_url)
    .map((c) => c.id)
    .sort()
    .join("|");
}

export const PLATE_POLL_MS = 6_000;
export const PLATE_POLL_LIMIT = 10;
