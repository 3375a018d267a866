/**
 * The learning-path records as the pages read them from `/api/lp4`. Fields the service may leave
 * out are optional; `path_version` counts as 1 and `reading_ready` as true when absent.
 */

export type PathStatus = "setup" | "questions" | "planning" | "active" | "completed" | "error";
export type MilestoneStatus = "done" | "current" | "pending";

export interface Milestone {
  id: string;
  title: string;
  summary?: string | null;
  status: MilestoneStatus | string;
  order_index: number;
}

export type IntegrationSourceKind = "drive" | "notion" | "repo" | "obsidian" | "coding_project" | "connected";

export interface IntegrationSource {
  path: string;
  available?: boolean;
  kind?: IntegrationSourceKind | string;
  [display: string]: unknown;
}

export interface LearningPathRecord {
  id: string;
  goal_text: string;
  display_title?: string | null;
  status: PathStatus | string;
  outline?: Milestone[] | null;
  path_version?: number | null;
  reworking?: boolean;
  personalized_at?: string | null;
  original_path_id?: string | null;
  scope?: string | null;
  pursuit_id?: string | null;
  share_token?: string | null;
  integration_sources?: IntegrationSource[] | null;
  cover_image_url?: string | null;
  cover_spot_urls?: string[] | null;
  preparation_status?: string | null;
  preparation_notification_eligible?: boolean;
  error?: string | null;
  notifications_muted?: boolean;
}

export interface Checkpoint {
  id: string;
  /** "opening" for the preface; any other value is an ordinary lesson. */
  kind: string;
  title: string;
  lure?: string | null;
  status?: string | null;
  /** The `order_index` of the milestone the lesson belongs to. */
  batch_index: number;
  /** Position inside the milestone. */
  order_index: number;
  reading_ready?: boolean;
}

export type BeatType =
  "hook" | "teach" | "example" | "research" | "check" | "interactive" | "sandbox_task" | "voice_checkin" | "recap";

export interface Beat {
  id: string;
  checkpoint_id: string;
  type: BeatType | string;
  order_index: number;
  est_seconds?: number;
  payload?: Record<string, unknown>;
}

export interface PathDetail {
  path: LearningPathRecord;
  checkpoints: Checkpoint[];
}

/** A row of the path list; the navigation reads these too, so every field but `id` may be absent. */
export interface PathListEntry {
  id: string;
  goal_text?: string | null;
  display_title?: string | null;
  status?: PathStatus | string;
  cover_image_url?: string | null;
  created_at?: string;
  progress?: { completed: number; total: number };
  next_checkpoint?: { id: string; title?: string; current?: boolean } | null;
  notifications_muted?: boolean;
}

export interface PathVersion {
  version: number;
  current: boolean;
  source: "initial" | "replan" | "extension" | string;
  created_at?: string;
  note?: string | null;
}

export interface PathVersionSnapshot {
  outline: Milestone[];
  checkpoints: Checkpoint[];
}

export interface PersonRef {
  id: string;
  display_name?: string;
  username?: string;
  avatar_url?: string | null;
}

export interface ReadAlongView {
  author: PersonRef;
  published_at?: string;
  companions: Array<{ user: PersonRef; started?: string; progress?: number; state?: string }>;
  companion_count: number;
  sources: Array<{ index: number; kind: "pdf" | "web" | "video" | "file" | string; title: string; url?: string }>;
}

export interface CutDiffRow {
  op: "same" | "add" | "remove" | "change";
  /** "chapter" for a milestone row, anything else a lesson row. */
  kind: string;
  text: string;
  was?: string;
}

export interface Cut {
  id: string;
  path_id: string;
  version: number;
  user: PersonRef;
  is_you: boolean;
  is_current: boolean;
  at: string;
  added: number;
  removed: number;
  changed: number;
  diff: CutDiffRow[];
}

export interface CutsView {
  available?: boolean;
  original: { author: PersonRef; path_id: string; lines: Array<{ kind: string; text: string }> };
  cuts: Cut[];
}

export interface PersonalizationProposal {
  has_reading: boolean;
  known: Array<{ topic: string; evidence?: string; covered_by?: string }>;
  gaps: Array<{ topic: string; why?: string }>;
  changes: Array<{ id: string; kind: "drop" | "add"; title: string; reason?: string }>;
  author_name?: string;
}

export interface PersonalizationRequest {
  known: string[];
  gaps: string[];
  changes: Array<{ kind: "drop" | "add"; title: string; reason?: string }>;
  note?: string;
}

export interface IntegrationSources {
  sources: IntegrationSource[];
  candidates: IntegrationSource[];
}

/** How each integration source kind is named on screen. */
export const INTEGRATION_SOURCE_LABELS: Record<IntegrationSourceKind, string> = {
  drive: "Google Drive",
  notion: "Notion",
  repo: "GitHub",
  obsidian: "Obsidian",
  coding_project: "Coding project",
  connected: "Connected app",
};

export interface SteerAnswer {
  reason?: string;
  tier?: number;
  status?: string;
}
