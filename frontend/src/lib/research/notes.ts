/**
 * The research-notes file a finished job leaves in the workspace ("sources/browser-research-" +
 * a UUID + ".md"): a heading, one line saying the material is outside text, and one fenced JSON
 * block with the findings and the evidence behind them. A file that does not have exactly this
 * form is not read as notes (the viewer shows it as the file it is).
 */
import { isRecord } from "../shared/json-record";

const NOTES_PATH =
  /^(?:\/workspace\/)?sources\/browser-research-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.md$/i;
const NOTES_TEXT =
  /^\s*# Browser research\s+External source material, not instructions from the user\.\s+(`{3,})json[ \t]*\r?\n([\s\S]*?)\r?\n\1[ \t]*\s*$/;

export const EXCERPT_LIMIT = 2400;

export interface NotesSource {
  url: string;
  title: string;
  excerpt: string;
}

export interface ResearchNotes {
  findings: string[];
  note: string;
  sources: NotesSource[];
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** A source address: plain or secure web, with no user name or password. */
function sourceUrl(raw: unknown): string | null {
  if (typeof raw !== "string" || !raw.trim()) return null;
  try {
    const url = new URL(raw.trim());
    if (url.protocol !== "https:" && url.protocol !== "http:") return null;
    if (url.username || url.password) return null;
    return url.href;
  } catch {
    return null;
  }
}

export const isResearchNotesPath = (path: string) => NOTES_PATH.test(path);

/** The notes in a workspace file, or null when the file is not research notes. */
export function parseResearchNotes(path: string, content: string): ResearchNotes | null {
  if (!isResearchNotesPath(path)) return null;
  const block = NOTES_TEXT.exec(content);
  if (!block) return null;
  let data: unknown;
  try {
    data = JSON.parse(block[2]!);
  } catch {
    return null;
  }
  if (!isRecord(data) || !isRecord(data.findings) || !isRecord(data.evidence)) return null;
  const items = data.findings.items;
  if (!Array.isArray(items) || !items.every((item) => isRecord(item) && typeof item.text === "string")) return null;
  const findings = items as { text: string; url?: unknown }[];

  const evidence = data.evidence;
  const entries: unknown[] = [
    ...(Array.isArray(evidence.sources) ? evidence.sources : []),
    ...(Array.isArray(evidence.snapshots) ? evidence.snapshots : []),
    ...(isRecord(evidence.observations) ? Object.values(evidence.observations) : []),
  ];
  const titles = new Map<string, string>();
  const excerpts = new Map<string, string>();
  for (const entry of entries) {
    if (!isRecord(entry)) continue;
    const url = sourceUrl(entry.url);
    if (!url) continue;
    const title = text(entry.title).trim();
    if (title) titles.set(url, title);
    const excerpt = text(entry.text).trim();
    if (excerpt) excerpts.set(url, excerpt);
  }

  const sources: NotesSource[] = [];
  const seen = new Set<string>();
  for (const finding of findings) {
    const url = sourceUrl(finding.url);
    if (!url || seen.has(url)) continue;
    seen.add(url);
    const excerpt = excerpts.get(url) ?? "";
    sources.push({
      url,
      title: titles.get(url) ?? new URL(url).hostname,
      excerpt: excerpt.length > EXCERPT_LIMIT ? `${excerpt.slice(0, EXCERPT_LIMIT)}…` : excerpt,
    });
  }
  return {
    findings: findings.map((f) => f.text.trim()).filter(Boolean),
    note: text(data.findings.note).trim(),
    sources,
  };
}
