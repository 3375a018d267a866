/**
 * The new-look tour: the user's status ("owed" < "seen" < "done" = "skipped"), which step comes
 * next, and where each step lives. The status the profile carries is combined with the one this
 * page last set for the same user, the higher winning, and every change is reported to the
 * service (failures ignored).
 */
import { apiFetch } from "../core/api";
import type { Mood } from "../figure/mood";
import type { GuideSide } from "../guide/placement";
import { createStore } from "./factory";

export type NewLookStatus = "owed" | "seen" | "done" | "skipped";

const RANK: Record<NewLookStatus, number> = { owed: 0, seen: 1, done: 2, skipped: 2 };

export function asNewLookStatus(value: unknown): NewLookStatus | null {
  return value === "owed" || value === "seen" || value === "done" || value === "skipped" ? value : null;
}

export function higherStatus(a: NewLookStatus | null, b: NewLookStatus | null): NewLookStatus | null {
  if (!a) return b;
  if (!b) return a;
  return RANK[b] > RANK[a] ? b : a;
}

export type StepId =
  "announce" | "rail" | "column" | "tools" | "power" | "to-group" | "start-group" | "channels" | "coach" | "bye";

export type PageKind = "space" | "integrations" | "group" | "other";

export interface TourStep {
  id: StepId;
  page: PageKind | "any";
  /** Where the figure points, the first visible match winning; none for the middle of the screen. */
  target: readonly string[] | null;
  mood: Mood;
  /** Sides of the target for the figure and its card, in order of preference. */
  prefer: readonly GuideSide[];
  words: string;
  /** The user does the step's thing (no "Next"). */
  waits?: boolean;
  button?: string;
  /** Lives in the spaces: the columns slide in while it shows. */
  inSpaces?: boolean;
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: "announce",
    page: "any",
    target: null,
    mood: "happy",
    prefer: ["over"],
    words: "Orrivale has a new look!",
    button: "See what changed",
  },
  {
    id: "rail",
    page: "space",
    target: ['[data-component="SpacesRail"]'],
    mood: "talk",
    prefer: ["right"],
    words: "Your space and your groups now live on this rail.",
    inSpaces: true,
  },
  {
    id: "column",
    page: "space",
    target: ['aside[aria-label="Your space"]'],
    mood: "talk",
    prefer: ["right"],
    words: "Your chats, pursuits and bookmarks are all in your space.",
    inSpaces: true,
  },
  {
    id: "tools",
    page: "space",
    target: ['[data-affordance-id="your-space-integrations"]'],
    mood: "look",
    prefer: ["right", "below"],
    words: "I can do a lot more now. Tap here to power me up.",
    waits: true,
    inSpaces: true,
  },
  {
    id: "power",
    page: "integrations",
    target: ['[data-tour="integrations-header"]', "main h1"],
    mood: "aha",
    prefer: ["below", "right"],
    words: "Connect your email, calendar and apps, and I'll take on more for you.",
  },
  {
    id: "to-group",
    page: "integrations",
    target: ['[data-tour="best-group"]'],
    mood: "look",
    prefer: ["right"],
    words: "Groups got a new look too. Tap one.",
    waits: true,
    inSpaces: true,
  },
  {
    id: "start-group",
    page: "integrations",
    target: ['[data-tour="new-group"]'],
    mood: "talk",
    prefer: ["right"],
    words: "Groups got a new look too. Start one here anytime.",
    inSpaces: true,
  },
  {
    id: "channels",
    page: "group",
    target: ['[data-tour="add-channel"]'],
    mood: "talk",
    prefer: ["right", "below"],
    words: "Groups have channels now. Add a canvas, a reading, even an app.",
  },
  {
    id: "coach",
    page: "group",
    target: ['[data-tour="coach-card"]'],
    mood: "happy",
    prefer: ["left", "below"],
    words: "And every group has Coach, who helps the whole group.",
  },
  {
    id: "bye",
    page: "any",
    target: null,
    mood: "wink",
    prefer: ["over"],
    words: "That's what's new. I'm right here if you need me.",
    button: "Got it",
  },
];

const indexOf = (id: StepId) => TOUR_STEPS.findIndex((s) => s.id === id);
export const stepOf = (id: StepId): TourStep => TOUR_STEPS[indexOf(id)]!;

/** The step after `id`: `power` leads to a group when the user has one, else to starting one. */
export function nextStep(id: StepId, hasGroup: boolean): StepId | null {
  if (id === "power") return hasGroup ? "to-group" : "start-group";
  if (id === "start-group" || id === "coach") return "bye";
  if (id === "bye") return null;
  return TOUR_STEPS[indexOf(id) + 1]?.id ?? null;
}

/** Moving to the integrations page or to a group jumps ahead to its first step, never back. */
export function jumpFor(id: StepId, page: PageKind): StepId {
  const to = page === "integrations" ? "power" : page === "group" ? "channels" : null;
  return to && indexOf(to) > indexOf(id) ? to : id;
}

/** What kind of page the tour sees: the user's space, the integrations, a group, or another. */
export function pageKindOf(pathname: string, messages: boolean, ownSpaceId: string | null): PageKind {
  if (pathname === "/integrations") return "integrations";
  if (!messages && (pathname === "/" || pathname === "/chat" || pathname.startsWith("/chat/"))) return "space";
  const social = /^\/social\/([^/]+)/.exec(pathname)?.[1];
  if (social && social !== "people") {
    let id = social;
    try {
      id = decodeURIComponent(social);
    } catch {
      /* kept as written */
    }
    if (id !== ownSpaceId) return "group";
  }
  return "other";
}

/** How long a step whose target is missing waits before the tour moves on. */
export const MISSING_TARGET_MS = 2_500;
/** A waiting step without its target gives up after this long and goes straight to `bye`. */
export const MISSING_WAITING_TARGET_MS = 4_000;

interface NewLookState {
  /** The status this page last set, and for whom. */
  local: { userId: string; status: NewLookStatus } | null;
  showing: boolean;
}

export const useNewLookStore = createStore<NewLookState>(() => ({ local: null, showing: false }));

function report(status: NewLookStatus) {
  void apiFetch("/api/user-profile/new-look", { method: "POST", json: { status } }).catch(() => undefined);
}

/** Starts showing: an owed tour becomes seen. */
export function showNewLook(userId: string, current: NewLookStatus | null): void {
  if (current === "owed" || current === null) {
    useNewLookStore.setState({ local: { userId, status: "seen" }, showing: true });
    report("seen");
  } else useNewLookStore.setState({ showing: true });
}

export function finishNewLook(userId: string, status: "done" | "skipped"): void {
  useNewLookStore.setState({ local: { userId, status }, showing: false });
  report(status);
}
