/**
 * The skill atlas as the service sends it, checked where it enters: an entry without an id (or a
 * skill without a domain) is dropped and logged; other fields fall back to their empty form.
 */
import { isRecord as isObject } from "../shared/json-record";

export type SkillState = "mastered" | "learning" | "decaying" | "adjacent" | "wishlist";

export interface Domain {
  id: string;
  slug: string;
  label: string;
  accent: string;
  seed: number;
  position_x: number;
  position_y: number;
  placeholder: boolean;
  is_empty: boolean;
}

export interface Skill {
  id: string;
  domain_id: string;
  name: string;
  state: SkillState | string;
  level: number | null;
  prereq_id: string | null;
  short: string;
}

export interface Gap {
  skill_id: string;
  name: string;
  reason: string;
}

export interface Suggestion {
  id: string;
  domain_id: string;
  name: string;
  because_id: string | null;
  reason: string;
}

export interface Bridge {
  id: string;
  slug: string;
  name: string;
  domain_a_id: string;
  domain_b_id: string;
  anchors: string[];
  reason: string;
}

export interface Atlas {
  domains: Domain[];
  skills: Skill[];
  gaps: Gap[];
  suggestions: Suggestion[];
  intersectional: Bridge[];
}

type Loose = Record<string, unknown>;
const str = (v: unknown, fallback = ""): string => (typeof v === "string" ? v : fallback);
const id = (v: unknown): string | null =>
  typeof v === "string" && v ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : null;
const num = (v: unknown, fallback: number): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

function entries<T>(value: unknown, read: (v: Loose) => T | null, what: string): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const v of value) {
    const parsed = isObject(v) ? read(v) : null;
    if (parsed) out.push(parsed);
    else console.warn(`[skill-tree] skipped an unreadable entry of ${what}`);
  }
  return out;
}

export function parseAtlas(value: unknown): Atlas {
  if (!isObject(value)) throw new Error("The skill atlas from the service is not an object");
  return {
    domains: entries(
      value.domains,
      (d) => {
        const did = id(d.id);
        if (!did) return null;
        return {
          id: did,
          slug: str(d.slug, did),
          label: str(d.label, did),
          accent: str(d.accent, "teal"),
          seed: num(d.seed, 0),
          position_x: num(d.position_x, 510),
          position_y: num(d.position_y, 340),
          placeholder: d.placeholder === true,
          is_empty: d.is_empty === true,
        };
      },
      "domains",
    ),
    skills: entries(
      value.skills,
      (s) => {
        const sid = id(s.id);
        const domain = id(s.domain_id);
        if (!sid || !domain) return null;
        return {
          id: sid,
          domain_id: domain,
          name: str(s.name, sid),
          state: str(s.state, "wishlist"),
          level: typeof s.level === "number" && Number.isFinite(s.level) ? s.level : null,
          prereq_id: id(s.prereq_id),
          short: str(s.short),
        };
      },
      "skills",
    ),
    gaps: entries(
      value.gaps,
      (g) => {
        const sid = id(g.skill_id);
        return sid ? { skill_id: sid, name: str(g.name), reason: str(g.reason) } : null;
      },
      "gaps",
    ),
    suggestions: entries(
      value.suggestions,
      (s) => {
        const sid = id(s.id);
        const domain = id(s.domain_id);
        if (!sid || !domain) return null;
        return {
          id: sid,
          domain_id: domain,
          name: str(s.name, sid),
          because_id: id(s.because_id),
          reason: str(s.reason),
        };
      },
      "suggestions",
    ),
    intersectional: entries(
      value.intersectional,
      (b) => {
        const bid = id(b.id);
        const a = id(b.domain_a_id);
        const c = id(b.domain_b_id);
        if (!bid || !a || !c) return null;
        return {
          id: bid,
          slug: str(b.slug, bid),
          name: str(b.name, bid),
          domain_a_id: a,
          domain_b_id: c,
          anchors: Array.isArray(b.anchors) ? b.anchors.map(id).filter((x): x is string => !!x) : [],
          reason: str(b.reason),
        };
      },
      "bridges",
    ),
  };
}
