/**
 * The skill atlas calls, and the once-per-browser-session rule for asking the service to build
 * an atlas when none exists.
 */
import { apiFetch } from "../core/api";
import { parseAtlas, type Atlas } from "./records";

/** The atlas, or null when the service has none yet (404); another failure throws its text. */
export async function loadSkillTree(signal?: AbortSignal): Promise<Atlas | null> {
  const response = await apiFetch("/api/skill-tree", { signal });
  if (response.status === 404) return null;
  if (!response.ok)
    throw new Error((await response.text().catch(() => "")) || `Failed to load the atlas (${response.status})`);
  return parseAtlas(await response.json());
}

export async function generateSkillTree(): Promise<string> {
  const response = await apiFetch("/api/skill-tree/generate", { method: "POST" });
  if (!response.ok) throw new Error((await response.text().catch(() => "")) || `Failed to start (${response.status})`);
  const answer = (await response.json().catch(() => ({}))) as { status?: unknown };
  return typeof answer.status === "string" ? answer.status : "";
}

const AUTOKICK_PREFIX = "skill-tree:autokicked:";

/** Whether this browser session already asked for an atlas; marks it asked when not. */
export function takeAutoGeneration(userId: string | null | undefined): boolean {
  const key = AUTOKICK_PREFIX + (userId || "anon");
  try {
    if (sessionStorage.getItem(key) === "1") return false;
    sessionStorage.setItem(key, "1");
    return true;
  } catch {
    return false;
  }
}

export const GENERATION_TIMEOUT_MS = 120_000;
