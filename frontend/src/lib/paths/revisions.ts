/**
 * Lesson revisions: an edit of a lesson the learner asked for, prepared by the service and shown
 * before it is applied. One revision is kept per lesson (an older copy never replaces a newer);
 * its changes are paired before and after, and a wording-only change of a prose beat is shown as
 * a word diff, given up after 50 ms (both texts then count as wholly changed).
 */
import { diffWordsWithSpace } from "diff";
import { createStore } from "../stores/factory";
import type { Beat } from "./records";

export interface LessonRevision {
  id: string;
  checkpoint_id: string;
  status: string;
  updated_at?: string;
  note?: string | null;
  request?: string;
  changes?: Array<{ before: Beat | null; after: Beat | null }>;
}

interface RevisionState {
  byCheckpoint: Record<string, LessonRevision | null>;
  put(checkpointId: string, revision: LessonRevision | null): void;
}

const time = (r: LessonRevision | null | undefined) => (r?.updated_at ? Date.parse(r.updated_at) || 0 : 0);

export const lessonRevisionStore = createStore<RevisionState>((set) => ({
  byCheckpoint: {},
  put: (checkpointId, revision) =>
    set((s) => {
      const held = s.byCheckpoint[checkpointId];
      if (held && revision && time(revision) < time(held)) return s;
      return { byCheckpoint: { ...s.byCheckpoint, [checkpointId]: revision } };
    }),
}));

export type RevisionBanner = "preparing" | "ready" | "failed" | "nothing" | null;

export function revisionBanner(revision: LessonRevision | null | undefined): RevisionBanner {
  if (!revision) return null;
  switch (revision.status) {
    case "dismissed":
    case "applied":
      return null;
    case "preparing":
    case "ready":
    case "failed":
      return revision.status;
    default:
      return "nothing";
  }
}

const sameBeat = (a: Beat, b: Beat) =>
  a.type === b.type && JSON.stringify(a.payload ?? {}) === JSON.stringify(b.payload ?? {});

export type RevisionPair =
  { kind: "same"; before: Beat; after: Beat } | { kind: "changed"; before: Beat | null; after: Beat | null };

/**
 * The changes as sections: unchanged pairs stay together, and each run of removed beats followed
 * by a run of added ones is paired position by position (the extra ones stand alone).
 */
export function pairChanges(changes: LessonRevision["changes"] = []): RevisionPair[] {
  const out: RevisionPair[] = [];
  let removed: Beat[] = [];
  let added: Beat[] = [];
  const settle = () => {
    const n = Math.max(removed.length, added.length);
    for (let i = 0; i < n; i++) out.push({ kind: "changed", before: removed[i] ?? null, after: added[i] ?? null });
    removed = [];
    added = [];
  };
  for (const change of changes) {
    const { before, after } = change;
    if (before && after && sameBeat(before, after)) {
      settle();
      out.push({ kind: "same", before, after });
    } else if (before && after) {
      settle();
      out.push({ kind: "changed", before, after });
    } else if (before) {
      if (added.length) settle();
      removed.push(before);
    } else if (after) {
      added.push(after);
    }
  }
  settle();
  return out;
}

const TEXT_TYPES = new Set(["hook", "teach", "recap"]);

/** Whether a pair differs only in the wording of its Markdown, so it shows as a text diff. */
export function isWordingChange(pair: RevisionPair): boolean {
  const { before, after } = pair;
  if (!before || !after || !TEXT_TYPES.has(before.type) || !TEXT_TYPES.has(after.type)) return false;
  const { markdown: a, ...restA } = before.payload ?? {};
  const { markdown: b, ...restB } = after.payload ?? {};
  return typeof a === "string" && typeof b === "string" && JSON.stringify(restA) === JSON.stringify(restB);
}

export interface WordPiece {
  text: string;
  change: "same" | "removed" | "added";
}

export const WORD_DIFF_MS = 50;

/** The word diff of two texts, white space kept as tokens; past the time limit, all of each changed. */
export function wordDiff(before: string, after: string, timeout = WORD_DIFF_MS): WordPiece[] {
  const parts = diffWordsWithSpace(before, after, { timeout });
  if (!parts) {
    return [
      ...(before ? [{ text: before, change: "removed" as const }] : []),
      ...(after ? [{ text: after, change: "added" as const }] : []),
    ];
  }
  return parts.map((p) => ({ text: p.value, change: p.added ? "added" : p.removed ? "removed" : "same" }));
}

const HEADING = /^ {0,3}#{1,6}[ \t]+(.+?)[ \t#]*$/m;

export function sectionHeading(pair: RevisionPair, number: number): string {
  for (const beat of [pair.after, pair.before]) {
    const md = beat?.payload?.markdown;
    const match = typeof md === "string" ? HEADING.exec(md) : null;
    if (match) return match[1]!.replace(/[*_`]/g, "");
  }
  return `Section ${number}`;
}
