/**
 * The group tour: a newcomer's walk through their first group, then through their own space
 * with the assistant. This file holds the walkthrough state (from the profile, with what this
 * page recorded on top), the steps and their order, and the words that depend on the group.
 */
import { apiFetch, apiJson } from "../core/api";
import { encodePathSegment } from "../core/api-path";
import type { Mood } from "../figure/mood";
import type { GuideSide } from "../guide/placement";
import { createStore } from "./factory";

export type WalkPart = "group" | "space";
export type WalkStatus = "pending" | "done" | "skipped";

export interface Walkthrough {
  communityId: string | null;
  group: WalkStatus | null;
  space: WalkStatus | null;
}

const asStatus = (v: unknown): WalkStatus | null => (v === "pending" || v === "done" || v === "skipped" ? v : null);

/** The profile's `walkthrough`, read defensively. */
export function readWalkthrough(value: unknown): Walkthrough {
  const w = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return {
    communityId: typeof w.community_id === "string" && w.community_id ? w.community_id : null,
    group: asStatus(w.group),
    space: asStatus(w.space),
  };
}

/** Whether a tour still waits to be walked: a group part with its group, or the space part. */
export function walkthroughPending(w: Walkthrough): boolean {
  return (w.group === "pending" && !!w.communityId) || w.space === "pending";
}

export type StepId =
  | "hello"
  | "group"
  | "showcase"
  | "ask"
  | "first"
  | "first-own"
  | "first-on-it"
  | "to-space"
  | "home"
  | "composer"
  | "integrations-link"
  | "power"
  | "back-to-chat"
  | "bye"
  | "vanish";

export type TourPage = "group" | "chat" | "integrations";

export interface GroupTourStep {
  id: StepId;
  part: WalkPart;
  page: TourPage;
  /** Selectors of the target, the first visible match winning; none for the middle of the screen. */
  at: readonly string[] | null;
  prefer: readonly GuideSide[];
  mood: Mood;
  /** The user does the step's thing: no button. */
  theirs?: boolean;
  /** Falls back to the middle when the target is not found within 450 ms. */
  orMiddle?: boolean;
  /** Kept only for a showcase of this kind. */
  only?: "channel" | "first";
}

const CHAT_HOME = ['[data-walkthrough-anchor="chat-home"]'];
const ASSISTANT_COMPOSER = ['[data-component="AssistantComposer"]'];

export const GROUP_TOUR_STEPS: readonly GroupTourStep[] = [
  { id: "hello", part: "group", page: "group", at: null, prefer: ["over"], mood: "happy" },
  { id: "group", part: "group", page: "group", at: null, prefer: ["over"], mood: "talk" },
  // The showcased channel's row; its selector depends on the showcase.
  { id: "showcase", part: "group", page: "group", at: [], prefer: ["right", "below"], mood: "talk", only: "channel" },
  {
    id: "ask",
    part: "group",
    page: "group",
    at: ['[data-affordance-id="channel-add"]', '[data-tour="add-channel"]'],
    prefer: ["right", "below"],
    mood: "happy",
    only: "channel",
  },
  { id: "first", part: "group", page: "group", at: null, prefer: ["over"], mood: "talk", only: "first" },
  {
    id: "first-own",
    part: "group",
    page: "group",
    at: ['[data-affordance-id="group-chat-composer"]', '[data-component="GroupChatComposer"]'],
    prefer: ["above"],
    mood: "look",
    theirs: true,
    orMiddle: true,
    only: "first",
  },
  { id: "first-on-it", part: "group", page: "group", at: null, prefer: ["over"], mood: "aha", only: "first" },
  {
    id: "to-space",
    part: "group",
    page: "group",
    at: ['[data-affordance-id="rail-your-space"]', '[data-affordance-id="account-menu"]'],
    prefer: ["right", "below"],
    mood: "wink",
    theirs: true,
  },
  { id: "home", part: "space", page: "chat", at: CHAT_HOME, prefer: ["over"], mood: "happy", orMiddle: true },
  { id: "composer", part: "space", page: "chat", at: ASSISTANT_COMPOSER, prefer: ["above"], mood: "talk" },
  {
    id: "integrations-link",
    part: "space",
    page: "chat",
    at: ['[data-affordance-id="your-space-integrations"]'],
    prefer: ["right"],
    mood: "look",
    theirs: true,
  },
  {
    id: "power",
    part: "space",
    page: "integrations",
    at: ['[data-tour="integrations-header"]', "main h1"],
    prefer: ["right", "below"],
    mood: "aha",
  },
  {
    id: "back-to-chat",
    part: "space",
    page: "integrations",
    at: ['[data-affordance-id="your-space-general"]'],
    prefer: ["right"],
    mood: "look",
    theirs: true,
  },
  { id: "bye", part: "space", page: "chat", at: CHAT_HOME, prefer: ["over"], mood: "wink", orMiddle: true },
  { id: "vanish", part: "space", page: "chat", at: ASSISTANT_COMPOSER, prefer: ["above"], mood: "happy" },
];

const indexOf = (id: StepId) => GROUP_TOUR_STEPS.findIndex((s) => s.id === id);
export const groupStepOf = (id: StepId): GroupTourStep => GROUP_TOUR_STEPS[indexOf(id)]!;

/** Steps whose target sits in the navigation: their bubble shows on any of the tour's pages. */
export const ANY_PAGE_STEPS: ReadonlySet<StepId> = new Set(["to-space", "integrations-link", "back-to-chat"]);

export type ShowcaseKind = "channel" | "first";

export interface Showcase {
  kind: ShowcaseKind;
  channelId?: string;
  line?: string;
  lead?: string;
  choices?: { label: string; ask: string }[];
}

/** The service's showcase, or null for one of no known kind. */
export function readShowcase(value: unknown): Showcase | null {
  if (!value || typeof value !== "object") return null;
  const s = value as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  if (s.kind === "channel" && typeof s.channel_id === "string")
    return { kind: "channel", channelId: s.channel_id, line: text(s.line) };
  if (s.kind === "first") {
    const choices = Array.isArray(s.choices)
      ? s.choices
          .filter((c): c is Record<string, unknown> => !!c && typeof c === "object")
          .map((c) => ({ label: text(c.label), ask: text(c.ask) }))
          .filter((c) => c.label && c.ask)
      : [];
    return { kind: "first", lead: text(s.lead), choices };
  }
  return null;
}

/**
 * The step after `id` in the table, skipping steps kept only for another showcase kind and
 * `first-own`, which only "Something else…" leads to.
 */
export function nextGroupStep(id: StepId, showcase: ShowcaseKind | null): StepId | null {
  if (id === "first-own") return "first-on-it";
  for (let i = indexOf(id) + 1; i < GROUP_TOUR_STEPS.length; i++) {
    const step = GROUP_TOUR_STEPS[i]!;
    if ((step.only && step.only !== showcase) || step.id === "first-own") continue;
    return step.id;
  }
  return null;
}

/** Which of the tour's pages the address is, for the walkthrough's community. */
export function tourPageOf(pathname: string, communityId: string | null): TourPage | null {
  if (pathname === "/integrations") return "integrations";
  if (pathname === "/chat" || (pathname.startsWith("/chat/") && !pathname.startsWith("/chat/dm/"))) return "chat";
  const social = /^\/social\/([^/]+)\/?$/.exec(pathname)?.[1];
  if (social && communityId) {
    let id = social;
    try {
      id = decodeURIComponent(social);
    } catch {
      /* kept as written */
    }
    if (id === communityId) return "group";
  }
  return null;
}

/** Where a tour starts on this page, if one is due: the group part on its group, else the space part in the chat. */
export function tourStartFor(w: Walkthrough, page: TourPage | null): StepId | null {
  if (w.group === "pending" && w.communityId && page === "group") return "hello";
  if (w.group !== "pending" && w.space === "pending" && page === "chat") return "home";
  return null;
}

/** " with Ana", " with Ana and Bo", " with Ana, Bo and 3 others"; nothing without other members. */
export function membersPhrase(names: readonly string[]): string {
  if (names.length === 0) return "";
  if (names.length === 1) return ` with ${names[0]}`;
  if (names.length === 2) return ` with ${names[0]} and ${names[1]}`;
  const rest = names.length - 2;
  return ` with ${names[0]}, ${names[1]} and ${rest} ${rest === 1 ? "other" : "others"}`;
}

export const firstName = (name: string): string => name.trim().split(/\s+/)[0] ?? "";

/** How many member faces the group line shows; the rest is a count. */
export const MEMBER_FACES_SHOWN = 5;

/** The first five members' faces and how many are left over. */
export function memberFaces<T>(members: readonly T[]): { shown: T[]; rest: number } {
  return {
    shown: members.slice(0, MEMBER_FACES_SHOWN),
    rest: Math.max(0, members.length - MEMBER_FACES_SHOWN),
  };
}

export const FIRST_FAILED_WORDS = "That didn't reach the group. Pick one again, or tell me something else.";
export const FIRST_PICK_WORDS = " Pick one and I'll build it, then keep it current as you all talk.";

export interface TourContext {
  coachName: string | null;
  groupName: string | null;
  memberNames: readonly string[];
  showcase: Showcase | null;
  firstFailed: boolean;
}

/** The step's line; none for the vanish. */
export function groupStepWords(id: StepId, c: TourContext): string | null {
  switch (id) {
    case "hello":
      return `Hi, I'm ${c.coachName || "Coach"}. I help this whole group.`;
    case "group":
      return `This is ${c.groupName || "this group"}${membersPhrase(c.memberNames)}.`;
    case "showcase":
      return c.showcase?.line ?? "";
    case "ask":
      return "You can ask me for one too. Just say what the group needs.";
    case "first":
      return c.firstFailed ? FIRST_FAILED_WORDS : `${c.showcase?.lead ?? ""}${FIRST_PICK_WORDS}`.trim();
    case "first-own":
      return "Tell me here, and I'll start on it.";
    case "first-on-it":
      return "On it. It shows up in the group when it's ready, and I keep it current.";
    case "to-space":
      return "Tap here for your space. Pelloch, your own assistant, is there.";
    case "home":
      return "Hi, I'm Pelloch, your own assistant. This is where I live.";
    case "composer":
      return "Type here anytime to talk to me.";
    case "integrations-link":
      return "Tap here to power me up.";
    case "power":
      return "Connect your tools so I can do more for you.";
    case "back-to-chat":
      return "Tap here to come back to me.";
    case "bye":
      return "Questions? I'm right here.";
    case "vanish":
      return null;
  }
}

/** How long the showcase may take before the tour goes on without one. */
export const SHOWCASE_WAIT_MS = 9_000;
export const OR_MIDDLE_MS = 450;
export const MISSING_TARGET_MS = 2_500;

interface GroupTourState {
  /** What this page recorded, for whom, on top of the profile's copy. */
  local: { userId: string; walkthrough: Partial<Walkthrough> } | null;
  /** The step showing, for whom; none while no tour runs. */
  running: { userId: string; step: StepId } | null;
}

export const useGroupTourStore = createStore<GroupTourState>(() => ({ local: null, running: null }));

/** The walkthrough as the profile has it, with what this page recorded for the same user on top. */
export function effectiveWalkthrough(
  userId: string,
  profileValue: unknown,
  local: GroupTourState["local"],
): Walkthrough {
  const base = readWalkthrough(profileValue);
  return local && local.userId === userId ? { ...base, ...local.walkthrough } : base;
}

function remember(userId: string, change: Partial<Walkthrough>) {
  useGroupTourStore.setState((s) => ({
    local: { userId, walkthrough: { ...(s.local?.userId === userId ? s.local.walkthrough : {}), ...change } },
  }));
}

/** Records a part's outcome ("all" for both) here and with the service (failures ignored). */
export function recordWalkthrough(userId: string, part: WalkPart | "all", status: WalkStatus): void {
  remember(userId, part === "all" ? { group: status, space: status } : { [part]: status });
  void apiFetch("/api/user-profile/walkthrough", { method: "POST", json: { part, status } }).catch(() => undefined);
}

/** Walks the tour of a community again: both parts pending for it. */
export async function restartWalkthrough(userId: string, communityId: string): Promise<void> {
  await apiJson("/api/user-profile/walkthrough/restart", { method: "POST", json: { community_id: communityId } });
  remember(userId, { communityId, group: "pending", space: "pending" });
  useGroupTourStore.setState({ running: null });
}

/** The community's showcase, or null when it has none, fails, or takes longer than `SHOWCASE_WAIT_MS`. */
export async function loadShowcase(communityId: string, signal?: AbortSignal): Promise<Showcase | null> {
  const path = `/api/communities/${encodePathSegment(communityId)}/walkthrough/showcase`;
  const timeout = new Promise<null>((resolve) => setTimeout(() => resolve(null), SHOWCASE_WAIT_MS));
  const read = apiJson(path, { signal, redirectOn401: false }).then(readShowcase, () => null);
  return Promise.race([read, timeout]);
}
