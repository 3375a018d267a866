/**
 * "Find my people": the card a member writes from links and two answers, the matches the service
 * proposes, and how often the page asks again while the service is still working. The links a
 * member pastes are read here: at most four, a bare domain given "https://", duplicates dropped.
 */
import { apiFetch, apiJson, apiPath } from "../core/api";

export interface PeopleCard {
  status: "seeding" | "ready" | string;
  headline?: string | null;
  about?: string | null;
  learning?: string | null;
  can_help_with?: string | null;
  looking_for?: string | null;
  links?: string[];
  answers?: { learning?: string; looking_for?: string };
  updated_at?: string;
}

export interface MatchPerson {
  id: string;
  display_name?: string | null;
  username?: string | null;
  avatar_url?: string | null;
  headline?: string | null;
}

export interface PeopleMatch {
  id: string;
  status: string;
  my_response?: string | null;
  their_response?: string | null;
  created_at?: string;
  person: MatchPerson;
  conversation?: { id: string } | null;
}

export interface PeopleState {
  card: PeopleCard | null;
  matches: PeopleMatch[];
}

export const MAX_LINKS = 4;

const BARE_DOMAIN = /^[\p{L}\p{N}-]+(\.[\p{L}\p{N}-]+)*\.\p{L}{2,}(\/\S*)?$/u;

/** A link as typed, with "https://" before a bare domain; null when it is not a link. */
export function normaliseLink(word: string): string | null {
  const text = word.trim();
  if (!text) return null;
  const withScheme = /^https?:\/\//i.test(text) ? text : BARE_DOMAIN.test(text) ? `https://${text}` : null;
  if (!withScheme || !withScheme.slice(withScheme.indexOf("//") + 2).includes(".")) return null;
  return withScheme;
}

/**
 * Adds what was pasted or typed to the links: split on blanks and commas, links kept up to four
 * (duplicates dropped), the rest handed back as the field's text.
 */
export function takeLinks(links: readonly string[], typed: string): { links: string[]; rest: string } {
  const kept = [...links];
  const rest: string[] = [];
  for (const word of typed.split(/[\s,]+/).filter(Boolean)) {
    const link = normaliseLink(word);
    if (!link) rest.push(word);
    else if (!kept.includes(link) && kept.length < MAX_LINKS) kept.push(link);
  }
  return { links: kept, rest: rest.join(" ") };
}

export type LinkKind = "linkedin" | "github" | "x" | "web";

export function linkKind(link: string): LinkKind {
  let host: string;
  try {
    host = new URL(link).hostname.replace(/^www\./, "").toLowerCase();
  } catch {
    return "web";
  }
  const on = (domain: string) => host === domain || host.endsWith(`.${domain}`);
  if (on("linkedin.com")) return "linkedin";
  if (on("github.com")) return "github";
  if (on("x.com") || on("twitter.com")) return "x";
  return "web";
}

/** Host and path without "www." and trailing slashes. */
export function linkLabel(link: string): string {
  try {
    const url = new URL(link);
    return `${url.hostname.replace(/^www\./, "")}${url.pathname}`.replace(/\/+$/, "");
  } catch {
    return link;
  }
}

export type MatchState = "they-said-hi" | "waiting-on-me" | "waiting-on-them" | "connected";
const ORDER: MatchState[] = ["they-said-hi", "waiting-on-me", "waiting-on-them", "connected"];

export function matchState(match: PeopleMatch): MatchState {
  if (match.status === "connected") return "connected";
  if (match.my_response === "accepted") return "waiting-on-them";
  if (match.their_response === "accepted") return "they-said-hi";
  return "waiting-on-me";
}

/** Matches as the list shows them: by state, newest first within one; declined ones left out. */
export function orderMatches(matches: readonly PeopleMatch[]): PeopleMatch[] {
  return matches
    .filter((m) => m.status !== "declined")
    .map((m) => ({ m, rank: ORDER.indexOf(matchState(m)), at: Date.parse(m.created_at ?? "") || 0 }))
    .sort((a, b) => a.rank - b.rank || b.at - a.at)
    .map(({ m }) => m);
}

/** A match pushed by the socket: put first, or taken out when declined. */
export function applyMatchFrame(matches: readonly PeopleMatch[], match: PeopleMatch): PeopleMatch[] {
  const others = matches.filter((m) => m.id !== match.id);
  return match.status === "declined" ? others : [match, ...others];
}

export const SEEDING_POLL_MS = 2_500;
export const WAITING_POLL_MS = 3_000;
export const WAITING_POLL_LIMIT_MS = 120_000;

/**
 * When to ask again, or null: every 2.5 s while the card is being written; every 3 s while it is
 * ready with no matches, until 120 s after that began.
 */
export function nextPoll(state: PeopleState | null, waitingSince: number | null, now: number): number | null {
  if (!state?.card) return null;
  if (state.card.status === "seeding") return SEEDING_POLL_MS;
  if (state.card.status === "ready" && state.matches.length === 0) {
    if (waitingSince !== null && now - waitingSince + WAITING_POLL_MS > WAITING_POLL_LIMIT_MS) return null;
    return WAITING_POLL_MS;
  }
  return null;
}

export async function loadPeople(): Promise<PeopleState> {
  const body = await apiJson<Partial<PeopleState>>("/api/people/me", { signal: AbortSignal.timeout(30_000) });
  return { card: body?.card ?? null, matches: Array.isArray(body?.matches) ? body.matches : [] };
}

export async function sendCard(card: { links: string[]; learning: string; looking_for: string }): Promise<void> {
  const response = await apiFetch("/api/people/me/card", { method: "POST", json: card });
  if (!response.ok) throw new Error(`card answered ${response.status}`);
}

export async function lookAgain(): Promise<PeopleState> {
  const body = await apiJson<Partial<PeopleState>>("/api/people/me/rematch", { method: "POST" });
  return { card: body?.card ?? null, matches: Array.isArray(body?.matches) ? body.matches : [] };
}

export async function respondToMatch(id: string, action: "say_hi" | "not_now"): Promise<PeopleMatch> {
  const body = await apiJson<PeopleMatch>(apiPath`/api/people/matches/${id}/respond`, {
    method: "POST",
    json: { action },
  });
  if (!body || typeof body.id !== "string") throw new Error("no match in the answer");
  return body;
}
