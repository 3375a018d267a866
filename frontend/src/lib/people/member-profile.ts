/**
 * A member's profile as the people pieces read it: the service's member profile of a user profile
 * (or the newer copy of this browser's cache), else one derived from the plain profile; and what a
 * viewer has in common with a member.
 */
import { apiFetch, apiPath } from "../core/api";
import { storageGet } from "../core/safe-storage";
import { MEMBER_PROFILE_CACHE_PREFIX } from "../keys/storage-keys";
import { isRecord } from "../shared/json-record";

export interface MemberProject {
  id?: string;
  title: string;
  line?: string;
  status?: string;
  /** The group the project runs in, with how many are in it. */
  group?: { id?: string; name?: string; memberCount?: number };
  coverUrl?: string;
  /** An address of the project's own page; absent for one the assistant drafted. */
  url?: string;
  hidden?: boolean;
}

export interface MemberGroup {
  id: string;
  name: string;
  open: boolean;
}

export interface MemberProfile {
  id?: string;
  username?: string;
  displayName: string;
  avatarUrl?: string;
  /** The member's goal line. */
  orrivale?: string;
  summary?: string;
  /** The part of the location before " | ". */
  location?: string;
  building: MemberProject[];
  built?: MemberProject[];
  knows: string[];
  learning: string[];
  lookingFor: string[];
  /** The names of the member's groups and communities. */
  groups: string[];
  /** The groups the member runs, which a visitor can ask to join. */
  runs?: MemberGroup[];
  /** The names of the member's communities, in order. */
  communities?: string[];
  stamps?: string[];
  stampsChosen?: boolean;
  cover?: { artUrl: string; thingIds: string[] };
  draftedBy?: string;
  updatedAt?: string;
}

type Loose = Record<string, unknown>;

const text = (value: unknown): string | undefined =>
  typeof value === "string" && value.trim() ? value.trim() : undefined;

/** A topic written as text or as a record naming it. */
const topicName = (value: unknown): string | undefined =>
  text(value) ?? (isRecord(value) ? (text(value.name) ?? text(value.title) ?? text(value.topic)) : undefined);

const names = (value: unknown): string[] =>
  Array.isArray(value) ? value.map(topicName).filter((name): name is string => !!name) : [];

function readProjects(value: unknown): MemberProject[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((p): MemberProject[] => {
    if (!isRecord(p)) return [];
    const title = text(p.title);
    if (!title) return [];
    const group = isRecord(p.group)
      ? {
          id: text(p.group.id),
          name: text(p.group.name),
          memberCount: typeof p.group.memberCount === "number" ? p.group.memberCount : undefined,
        }
      : undefined;
    return [
      {
        id: text(p.id),
        title,
        line: text(p.line),
        status: text(p.status),
        group,
        coverUrl: text(p.coverUrl),
        url: text(p.url),
        hidden: p.hidden === true ? true : undefined,
      },
    ];
  });
}

function readGroups(value: unknown): MemberGroup[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((g): MemberGroup[] => {
    const id = isRecord(g) ? text(g.id) : undefined;
    const name = isRecord(g) ? text(g.name) : undefined;
    return id && name ? [{ id, name, open: (g as Loose).open === true }] : [];
  });
}

/** The stamp names of a record's stamps, written as names or as records naming them. */
const stampNames = (value: unknown): string[] => names(value);

export function readMemberProfile(raw: Loose, fallbackName: string): MemberProfile {
  const all = readProjects(raw.building);
  const finished = readProjects(raw.built);
  const cover = isRecord(raw.cover) && text(raw.cover.artUrl) ? raw.cover : null;
  return {
    id: text(raw.id),
    username: text(raw.username),
    displayName: text(raw.displayName) ?? fallbackName,
    avatarUrl: text(raw.avatarUrl),
    orrivale: text(raw.orrivale),
    summary: text(raw.summary),
    location: text(raw.location)?.split(" | ")[0]?.trim() || undefined,
    building: all,
    built: finished,
    knows: names(raw.knows),
    learning: names(raw.learning),
    lookingFor: names(raw.lookingFor),
    groups: [...names(raw.groups), ...names(raw.communities)],
    runs: readGroups(raw.groups),
    communities: names(raw.communities),
    stamps: stampNames(raw.stamps),
    stampsChosen: raw.stampsChosen === true,
    cover: cover
      ? {
          artUrl: text(cover.artUrl)!,
          thingIds: Array.isArray(cover.thingIds)
            ? cover.thingIds.filter((t): t is string => typeof t === "string")
            : [],
        }
      : undefined,
    draftedBy: text(raw.draftedBy),
    updatedAt: text(raw.updatedAt),
  };
}

const SENTENCE_MARK = /[.!?;]/;
const fold = (word: string) => (word.length > 3 && word.endsWith("s") ? word.slice(0, -1) : word);
const wordsOf = (topic: string) => topic.toLowerCase().split(/\s+/).filter(Boolean).map(fold);

/** The member profile of a profile that has none, from its learning line, fields and interests. */
export function derivedMemberProfile(profile: Loose): MemberProfile {
  const seen = new Set<string>();
  const topics: string[] = [];
  const add = (topic: string | undefined) => {
    if (!topic || seen.has(topic.toLowerCase())) return;
    seen.add(topic.toLowerCase());
    topics.push(topic);
  };
  add(text(profile.learning_now));
  names(profile.learning_fields).forEach(add);
  if (Array.isArray(profile.interests)) profile.interests.forEach((i) => add(isRecord(i) ? text(i.topic) : text(i)));
  const learning: string[] = [];
  const covered: string[][] = [];
  const long: string[] = [];
  for (const topic of topics) {
    const words = topic.split(/\s+/);
    if (words.length <= 5 && topic.length <= 40 && !SENTENCE_MARK.test(topic)) {
      if (learning.length >= 6) continue;
      const own = wordsOf(topic);
      if (covered.some((earlier) => own.every((w) => earlier.includes(w)))) continue;
      covered.push(own);
      learning.push(topic);
    } else if (long.length < 2) long.push(/[.!?]$/.test(topic) ? topic : `${topic}.`);
  }
  return {
    id: text(profile.id),
    username: text(profile.username),
    displayName: text(profile.display_name) ?? text(profile.username) ?? "Someone",
    avatarUrl: text(profile.avatar_url),
    summary: long.length ? long.join(" ") : undefined,
    building: [],
    knows: [],
    learning,
    lookingFor: [],
    groups: [],
  };
}

export function cachedMemberProfile(userId: string): Loose | null {
  const raw = storageGet(`${MEMBER_PROFILE_CACHE_PREFIX}${userId}`);
  if (!raw) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export const updatedStamp = (value: Loose | null) => {
  const at = value && typeof value.updatedAt === "string" ? Date.parse(value.updatedAt) : NaN;
  return Number.isFinite(at) ? at : -Infinity;
};

/** The member profile of a user profile: the newer of the service's and the cached copy, else derived. */
export function memberProfileOf(profile: Loose): MemberProfile {
  const name = text(profile.display_name) ?? text(profile.username) ?? "Someone";
  const served = isRecord(profile.member_profile) ? profile.member_profile : null;
  const id = text(profile.id);
  const cached = id ? cachedMemberProfile(id) : null;
  const newer = updatedStamp(cached) > updatedStamp(served) ? cached : served;
  return newer ? readMemberProfile(newer, name) : derivedMemberProfile(profile);
}

/** Someone's profile by user id; null when it is missing or private. */
export async function loadProfileById(userId: string): Promise<Loose | null> {
  const response = await apiFetch(apiPath`/api/user-profile/${userId}`, { redirectOn401: false });
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(`profile answered ${response.status}`);
  const body: unknown = await response.json();
  return isRecord(body) ? body : null;
}

// ---- common ground ---------------------------------------------------------------------------

const normalise = (topic: string) =>
  topic
    .toLowerCase()
    .replace(/[^\p{L}\p{N}+#]+/gu, " ")
    .trim();

/** Equal topics, or the shorter (of at least 3 characters) standing as whole words in the longer. */
export function topicsMatch(a: string, b: string): boolean {
  const x = normalise(a);
  const y = normalise(b);
  if (!x || !y) return false;
  if (x === y) return true;
  const [shorter, longer] = x.length <= y.length ? [x, y] : [y, x];
  return shorter.length >= 3 && ` ${longer} `.includes(` ${shorter} `);
}

export type OverlapKind = "they-know" | "they-learn" | "shared" | "group";

export interface Overlap {
  kind: OverlapKind;
  /** The topic or group, as the member writes it. */
  topic: string;
}

export interface CommonGround {
  reasons: string[];
  overlaps: Overlap[];
  /** What to ask the member about their first projects. */
  questions: string[];
  /** The offer to join the group one of their projects runs in, when there are reasons. */
  joinOffer?: string;
}

/** The first word of a name. */
export const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? name;

/** What `viewer` has in common with `person`, in the order a card tells it. */
export function commonGround(viewer: MemberProfile, person: MemberProfile): CommonGround {
  const first = firstName(person.displayName);
  const overlaps: Overlap[] = [];
  const used = new Set<string>();
  const take = (kind: OverlapKind, topics: readonly string[], against: readonly string[]) => {
    for (const topic of topics) {
      const key = normalise(topic);
      if (!key || used.has(key) || !against.some((other) => topicsMatch(topic, other))) continue;
      used.add(key);
      overlaps.push({ kind, topic });
    }
  };
  take("they-know", person.knows, viewer.learning);
  take("they-learn", person.learning, viewer.knows);
  take("shared", person.learning, viewer.learning);
  take("shared", person.knows, viewer.knows);
  for (const group of person.groups) {
    const key = `group:${normalise(group)}`;
    if (used.has(key) || !viewer.groups.some((g) => normalise(g) === normalise(group))) continue;
    used.add(key);
    overlaps.push({ kind: "group", topic: group });
  }
  const wish = person.lookingFor.find((w) => viewer.knows.some((known) => topicsMatch(w, known)));
  const said = overlaps.slice(0, wish ? 2 : 3).map(({ kind, topic }) => {
    if (kind === "they-know") return `${first} knows ${topic}, and you're learning it.`;
    if (kind === "they-learn") return `${first} is learning ${topic}, and you know it.`;
    if (kind === "shared") return `You're both into ${topic}.`;
    return `You're both in ${topic}.`;
  });
  const reasons = wish ? [`${first} is looking for ${wish.replace(/\.$/, "")}. That sounds like you.`, ...said] : said;
  const questions = person.building
    .slice(0, 3)
    .map((project) => `Ask about ${project.title}: ${project.line || "how it started"}.`);
  const grouped = person.building.find((project) => project.group && typeof project.group.memberCount === "number");
  const joinOffer =
    reasons.length && grouped
      ? `${first} runs it with ${grouped.group!.memberCount} people. What you know could help.`
      : undefined;
  return { reasons, overlaps, questions, joinOffer };
}
