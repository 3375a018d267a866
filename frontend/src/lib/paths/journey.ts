/**
 * A path's plan as the journey list draws it: the opening lesson, then one item per milestone,
 * with the lesson gates deciding what is locked; and the markers of other readers on the same
 * path, gathered where they stand close together.
 */
import {
  computeLessonGates,
  isOpening,
  keepFirstCurrent,
  lessonOrder,
  orderedOutline,
  sessionHref,
  stageLabel,
} from "./progress";
import type { LessonGate, StageState } from "./progress";
import type { PathDetail } from "./records";

export type JourneyIcon = "book" | "flag" | "lock";

export interface JourneyLesson {
  id: string;
  title: string;
  /** Shown only on the lesson that is open now. */
  lure: string | null;
  done: boolean;
  href: string;
  /** Whether it can be opened now, is being written, or waits for earlier lessons. */
  gate: LessonGate;
}

export interface JourneyAction {
  label: string;
  href: string;
  primary?: boolean;
  inline?: boolean;
}

export interface JourneyItem {
  id: string;
  kicker: string;
  icon: JourneyIcon;
  title: string;
  lure: string | null;
  state: StageState;
  number?: number;
  locked: boolean;
  why?: string;
  learn?: string[];
  /** A milestone's lessons, drawn as lesson cards in the step's body. */
  lessons: JourneyLesson[];
  action?: JourneyAction;
}

export interface JourneyOptions {
  /** The edition look: chapters in Roman numerals, and no spine. */
  edition?: boolean;
}

export function buildJourneyItems(detail: PathDetail, options: JourneyOptions = {}): JourneyItem[] {
  const { path, checkpoints } = detail;
  const gates = computeLessonGates(checkpoints);
  const items: JourneyItem[] = [];
  // Whether every lesson met so far (the opening, then earlier milestones') is done.
  let allDoneSoFar = true;

  const opening = checkpoints.find(isOpening);
  if (opening) {
    const gate = gates.get(opening.id);
    const done = gate === "done";
    items.push({
      id: opening.id,
      kicker: stageLabel({ kind: "opening", number: 0 }),
      icon: "book",
      title: opening.title,
      lure: done ? null : (opening.lure ?? null),
      state: done ? "done" : "current",
      locked: false,
      lessons: [],
      action:
        gate === "preparing"
          ? undefined
          : done
            ? { label: "Revisit", href: sessionHref(path.id, opening.id) }
            : { label: "Continue", href: sessionHref(path.id, opening.id), primary: true },
    });
    allDoneSoFar = done;
  }

  const milestones = orderedOutline(path);
  const currentId = (milestones.find((m) => m.status === "current") ?? milestones.find((m) => m.status === "pending"))
    ?.id;
  const lessons = lessonOrder(checkpoints.filter((checkpoint) => !isOpening(checkpoint)));
  milestones.forEach((milestone, index) => {
    const own = lessons.filter((lesson) => lesson.batch_index === milestone.order_index);
    const locked = !allDoneSoFar;
    items.push({
      id: milestone.id,
      kicker: stageLabel({ kind: "milestone", number: index + 1 }, options.edition),
      icon: locked ? "lock" : "flag",
      title: milestone.title,
      lure: milestone.summary ?? null,
      number: index + 1,
      state: milestone.status === "done" ? "done" : milestone.id === currentId ? "current" : "pending",
      locked,
      lessons: own.map((lesson) => {
        const gate = gates.get(lesson.id);
        return {
          id: lesson.id,
          title: lesson.title,
          lure: gate === "open" ? (lesson.lure ?? null) : null,
          done: gate === "done",
          href: sessionHref(path.id, lesson.id),
          gate: gate ?? "locked",
        };
      }),
    });
    if (own.some((lesson) => gates.get(lesson.id) !== "done")) allDoneSoFar = false;
  });

  return keepFirstCurrent(items);
}

/** The spine is drawn unless the edition look is on; a reader's own copy of a shared path always has it. */
export function showsJourneySpine(detail: PathDetail, options: JourneyOptions = {}): boolean {
  return !options.edition || !!detail.path.original_path_id;
}

export interface Walker {
  id: string;
  name: string;
  initials?: string;
  src?: string | null;
  /** How far along the path, 0 to 1. */
  progress: number;
  state?: string;
  href?: string;
}

export interface WalkerCluster {
  /** Where on the path the marker stands, 0 to 1. */
  position: number;
  walkers: Walker[];
  /** The avatars drawn (three at most) and how many more the "+" counts. */
  shown: Walker[];
  more: number;
  label: string;
}

const CLUSTER_SPAN = 0.04;
const MAX_AVATARS = 3;

const clamp01 = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

/** Readers sorted by progress, one marker for those within 0.04 of where the previous marker stands. */
export function clusterWalkers(walkers: readonly Walker[]): WalkerCluster[] {
  const sorted = walkers.map((walker) => ({ walker, at: clamp01(walker.progress) })).sort((a, b) => a.at - b.at);
  const groups: Array<{ position: number; walkers: Walker[] }> = [];
  for (const { walker, at } of sorted) {
    const last = groups[groups.length - 1];
    // A small allowance, so 0.10 and 0.14 count as within 0.04 despite binary fractions.
    if (last && at - last.position <= CLUSTER_SPAN + 1e-9) last.walkers.push(walker);
    else groups.push({ position: at, walkers: [walker] });
  }
  return groups.map(({ position, walkers: members }) => ({
    position,
    walkers: members,
    shown: members.slice(0, MAX_AVATARS),
    more: Math.max(0, members.length - MAX_AVATARS),
    label:
      members.length > 1
        ? `${members.length} readers here`
        : [members[0]!.name, members[0]!.state].filter(Boolean).join(", "),
  }));
}
