/**
 * Identity confirmation during onboarding: the service looks a new user up from what is public
 * and the page asks "Is this you?". This module holds the seed record, its three calls, the wait
 * for a pending lookup and the rules for the links the user may give instead.
 */
import { apiJson, apiPath } from "../core/api";
import { count, flag, listIn, objectOf, optionalText, text, texts } from "./fields";

export interface IdentityFact {
  field: string;
  value: string;
}

export interface IdentitySeed {
  found: boolean;
  pending: boolean;
  confidence: number;
  summary: string | null;
  sources: string[];
  facts: IdentityFact[];
}

export function readIdentitySeed(answer: unknown): IdentitySeed {
  const what = "identity seed";
  const r = objectOf(answer, what);
  const facts = r.facts === undefined || r.facts === null ? [] : listIn(r.facts, "facts", what);
  return {
    found: flag(r, "found", what),
    pending: flag(r, "pending", what),
    confidence: count(r, "confidence", what),
    summary: optionalText(r, "summary", what),
    sources: texts(r, "sources", what),
    facts: facts.map((fact) => {
      const f = objectOf(fact, `${what}: fact`);
      return { field: text(f, "field", `${what}: fact`), value: text(f, "value", `${what}: fact`) };
    }),
  };
}

const seedPath = (session: string) => apiPath`/api/onboarding/sessions/${session}/profile-seed`;

export async function loadIdentitySeed(session: string): Promise<IdentitySeed> {
  return readIdentitySeed(await apiJson<unknown>(seedPath(session)));
}

export async function confirmIdentity(session: string, isThem: boolean): Promise<void> {
  await apiJson(`${seedPath(session)}/confirm`, { method: "POST", json: { is_them: isThem } });
}

export const MAX_LINKS = 4;
export const MAX_ABOUT = 600;

/** The links as sent: blanks dropped, at most four, an address without a scheme given "https://". */
export function normalisedLinks(links: readonly string[]): string[] {
  return links
    .map((link) => link.trim())
    .filter(Boolean)
    .slice(0, MAX_LINKS)
    .map((link) => (/^[a-z][a-z0-9+.-]*:/i.test(link) ? link : `https://${link}`));
}

/** Sends the user's own links and words; nothing is sent when both are empty. */
export async function sendIdentityLinks(session: string, links: readonly string[], about: string): Promise<boolean> {
  const sent = normalisedLinks(links);
  const words = about.trim().slice(0, MAX_ABOUT);
  if (sent.length === 0 && !words) return false;
  await apiJson(`${seedPath(session)}/links`, { method: "POST", json: { links: sent, about: words } });
  return true;
}

export const POLL_MS = 700;
export const GIVE_UP_MS = 45_000;

/** How a lookup ended: a match to confirm, or the links form and why it is shown. */
export type LookupOutcome =
  { kind: "match"; seed: IdentitySeed } | { kind: "links"; reason: "not_found" | "still_pending" };

export interface LookupClock {
  now(): number;
  sleep(ms: number, signal: AbortSignal): Promise<void>;
}

const realClock: LookupClock = {
  now: () => Date.now(),
  sleep: (ms, signal) =>
    new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      signal.addEventListener("abort", () => {
        clearTimeout(timer);
        resolve();
      });
    }),
};

/**
 * Asks for the seed until it is found or no longer pending, every 700 ms for at most 45 s. A
 * failed read ends the wait as "not found"; an abort ends it with null.
 */
export async function waitForIdentity(
  session: string,
  signal: AbortSignal,
  load: (session: string) => Promise<IdentitySeed> = loadIdentitySeed,
  clock: LookupClock = realClock,
): Promise<LookupOutcome | null> {
  const started = clock.now();
  for (;;) {
    let seed: IdentitySeed;
    try {
      seed = await load(session);
    } catch {
      return signal.aborted ? null : { kind: "links", reason: "not_found" };
    }
    if (signal.aborted) return null;
    if (seed.found) return { kind: "match", seed };
    if (!seed.pending) return { kind: "links", reason: "not_found" };
    if (clock.now() - started + POLL_MS > GIVE_UP_MS) return { kind: "links", reason: "still_pending" };
    await clock.sleep(POLL_MS, signal);
    if (signal.aborted) return null;
  }
}

export type SourceKind = "linkedin" | "x" | "github" | "web";

export function sourceKind(address: string): SourceKind {
  let host: string;
  try {
    host = new URL(address).hostname.replace(/^www\./, "").toLowerCase();
  } catch {
    return "web";
  }
  if (host === "linkedin.com" || host.endsWith(".linkedin.com")) return "linkedin";
  if (host === "x.com" || host === "twitter.com" || host.endsWith(".twitter.com")) return "x";
  if (host === "github.com") return "github";
  return "web";
}

/** A source's label: its host without "www." and its path, cut to 48 characters. */
export function sourceLabel(address: string): string {
  let label: string;
  try {
    const url = new URL(address);
    label = url.hostname.replace(/^www\./, "") + (url.pathname === "/" ? "" : url.pathname);
  } catch {
    label = address;
  }
  return label.length > 48 ? `${label.slice(0, 47)}…` : label;
}

export const LOW_CONFIDENCE = 0.55;

export const ABOUT_PLACEHOLDERS = [
  "Second-year CS student, into distributed systems and bouldering.",
  "Nurse retraining in data science, one evening course at a time.",
  "Design lead at a small fintech, learning to ship my own side projects.",
  "Self-taught developer building tools for local businesses.",
  "Mechanical engineer moving into robotics, deep in control theory.",
  "Teacher by day, writing a novel and learning Japanese by night.",
] as const;
export const PLACEHOLDER_MS = 4_200;
