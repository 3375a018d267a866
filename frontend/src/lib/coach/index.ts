export * from "./mentions";
export * from "./status";
export * from "./live-state";
export * from "./topics";
export * from "./lists";
export * from "./pelloch-lane";
export type { CoachProfile, ScheduleEntry } from "./client";
export {
  coachStore,
  coachLists,
  pellochLanes,
  shownStatus,
  loadCoach,
  loadLive,
  sayLive,
  cancelCoachWork,
  seedCoachComposer,
  seedTaken,
  noteCoachAsked,
  applyCoachFrame,
  type CoachState,
} from "./page-coach";
