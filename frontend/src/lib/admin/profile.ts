/**
 * How the learning dashboard shows the profile's interests and gap hypotheses: a strength as up to
 * five dots, and a few evidence lines cut to a length.
 */
import { isRecord } from "../shared/json-record";
import type { Atlas } from "../skills/records";

export const STRENGTH_DOTS = 5;

/** Filled dots of five for a strength given as a share (0–1) or a score (1–5); null when unreadable. */
export function strengthDots(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) return null;
  const dots = value <= 1 ? Math.round(value * STRENGTH_DOTS) : Math.round(value);
  return Math.min(STRENGTH_DOTS, dots);
}

const clip = (text: string, n: number) => (text.length > n ? `${text.slice(0, n - 1)}…` : text);

/** Up to `max` evidence lines (texts, or records with an excerpt, quote or text), each cut to `cut` characters. */
export function evidenceLines(value: unknown, max: number, cut: number): string[] {
  const list = Array.isArray(value) ? value : value == null ? [] : [value];
  return list
    .map((e) => {
      if (typeof e === "string") return e;
      if (!isRecord(e)) return "";
      const text = [e.excerpt, e.quote, e.text, e.summary].find((x) => typeof x === "string");
      return typeof text === "string" ? text : "";
    })
    .map((t) => t.trim().replace(/\s+/g, " "))
    .filter(Boolean)
    .slice(0, max)
    .map((t) => clip(t, cut));
}

export const TREE_STATES = ["mastered", "learning", "adjacent", "decaying"] as const;

/** Each domain of the atlas with its skills counted by state, the domains without skills left out. */
export function domainStates(
  atlas: Atlas,
): Array<{ label: string; counts: Record<(typeof TREE_STATES)[number], number> }> {
  return atlas.domains.flatMap((d) => {
    const counts = { mastered: 0, learning: 0, adjacent: 0, decaying: 0 };
    let any = false;
    for (const s of atlas.skills)
      if (s.domain_id === d.id && s.state in counts) {
        counts[s.state as keyof typeof counts] += 1;
        any = true;
      }
    return any ? [{ label: d.label, counts }] : [];
  });
}
