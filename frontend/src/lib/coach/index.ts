export * from "./mentions";
export * from "./status";
export * from "./live-state";
export * from "./topics";
export * from "./lists";
export * from "./pelloch-lane";
export * from "./cards";
export * from "./jump";
export * from "./cues";
export type { CoachProfile, ScheduleEntry } from "./client";
export {
  coachStore,
  coachLists,
  pellochLanes,
  shownStatus,
  loadCoach,
  loadLive,
  loadCoachCards,
  sayLive,
  cancelCoachWork,
  seedCoachComposer,
  seedTaken,
  noteCoachAsked,
  coachDecision,
  DECISION_FAILED,
  applyCoachFrame,
  type CoachState,
} from "./page-coach";
