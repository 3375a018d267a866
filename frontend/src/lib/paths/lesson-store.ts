/**
 * The lessons opened during this page load, by checkpoint id, so going back to one shows its
 * beats at once. A write keeps the resume beat already held; only a viewed scene moves it.
 */
import { createStore } from "../stores/factory";
import type { Beat } from "./records";

export interface StoredLesson {
  beats: Beat[];
  resumeBeatId: string | null;
  waiting: boolean;
  streamDone: boolean;
}

interface LessonBeatsState {
  byCheckpoint: Record<string, StoredLesson>;
  write(checkpointId: string, entry: StoredLesson): void;
  markViewed(checkpointId: string, beatId: string): void;
}

export const lessonBeatsStore = createStore<LessonBeatsState>((set) => ({
  byCheckpoint: {},
  write: (checkpointId, entry) =>
    set((s) => {
      const held = s.byCheckpoint[checkpointId];
      const resumeBeatId = held?.resumeBeatId ?? entry.resumeBeatId;
      return { byCheckpoint: { ...s.byCheckpoint, [checkpointId]: { ...entry, resumeBeatId } } };
    }),
  markViewed: (checkpointId, beatId) =>
    set((s) => {
      const held = s.byCheckpoint[checkpointId];
      if (!held) return s;
      return { byCheckpoint: { ...s.byCheckpoint, [checkpointId]: { ...held, resumeBeatId: beatId } } };
    }),
}));
