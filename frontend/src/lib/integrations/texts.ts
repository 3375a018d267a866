/**
 * The words the integration panels build from their records: row statuses, the vault label, the
 * history lines, sizes, the copy progress, the "Topics updated" entry and the "Learn this" prompt.
 * Relative times come in as a function, so these stay free of the interface kit and its clock.
 */
import { ApiError } from "../core/api-error";
import type { Folder, Project, SyncScope } from "./records";

export type RelativeTime = (iso: string) => string;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The label a new vault gets: the last segment of its path, or "Obsidian vault". */
export function vaultLabel(path: string): string {
  const trimmed = path.trim().replace(/\/$/, "");
  return trimmed.split("/").pop() || "Obsidian vault";
}

export function obsidianRowStatus(folderCount: number, desktop: boolean): string {
  if (folderCount > 0) return `${plural(folderCount, "vault")} connected`;
  return desktop ? "Connect" : "Open Mac app";
}

export function codingAgentRowStatus(connectedCount: number, desktop: boolean): string {
  if (connectedCount > 0) return `${plural(connectedCount, "project")} connected`;
  return desktop ? "Choose projects" : "Open Mac app";
}

export function folderSyncLine(folder: Folder, relative: RelativeTime): string {
  const device = folder.device_name?.trim();
  if (device || folder.last_synced_at) {
    const updated = folder.last_synced_at ? ` · updated ${relative(folder.last_synced_at).toLowerCase()}` : "";
    return `Synced from ${device || "this computer"}${updated}`;
  }
  return folder.file_count === 1 ? "1 file in sync" : `${folder.file_count} files in sync`;
}

/** "12 KB", "3 MB", "1.5 GB"; nothing for zero or a missing size. */
export function formatSize(bytes: number | null | undefined): string {
  if (!bytes || bytes <= 0 || !Number.isFinite(bytes)) return "";
  if (bytes < 1_048_576) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  if (bytes < 1_073_741_824) return `${Math.round(bytes / 1_048_576)} MB`;
  return `${(bytes / 1_073_741_824).toFixed(1)} GB`;
}

export const SCOPE_OPTIONS: ReadonlyArray<{ value: SyncScope; label: string }> = [
  { value: "from_now", label: "From now on" },
  { value: "last_30_days", label: "Last 30 days + new sessions" },
  { value: "all_history", label: "All available history" },
];

export function scopeLine(project: Project): string {
  let line: string;
  if (project.sync_scope === "from_now") line = "Only sessions active after you connect, plus future updates.";
  else if (project.sync_scope === "last_30_days")
    line = "Sessions active in the previous 30 days, plus future updates.";
  else {
    line = "Every available session for this project on this Mac, plus future updates.";
    if (project.available_session_count > 0) {
      const size = formatSize(project.available_trace_bytes);
      line += ` ${project.available_session_count} available sessions${size ? `, about ${size}` : ""}.`;
    }
  }
  if (project.connected) line += " Changes apply to new copying. Sessions already in Orrivale stay.";
  return line;
}

export function harnessLine(project: Project, labels: ReadonlyMap<string, string>): string {
  const used = project.harnesses.map((id) => labels.get(id) ?? id);
  let line = used.length > 0 ? `Used with ${used.join(", ")}` : "Coding project";
  if (project.workspaces.length > 1) line += ` ${project.workspaces.length} project folders grouped as one project`;
  return line;
}

export interface CopyProgress {
  copied: number;
  total: number;
  recentIn: boolean;
}

/** The copy progress of a connected project with files left, else null. */
export function copyProgress(project: Project): CopyProgress | null {
  if (!project.connected || project.sync_remaining <= 0) return null;
  const copied = project.mirrored_sessions;
  const total = copied + project.sync_remaining;
  if (total <= 0) return null;
  return { copied, total, recentIn: project.sync_remaining_recent <= 0 && copied > 0 };
}

export type Tone = "active" | "attention" | "quiet";

export function topicsEntry(project: Project, relative: RelativeTime): { text: string; tone: Tone } {
  if (project.processing_status === "processing") {
    const n = project.pending_sessions;
    return {
      text: n > 0 ? `Catching up with ${plural(n, "new session")}` : "Catching up with recent work",
      tone: "active",
    };
  }
  if (project.processing_status === "error" || project.processing_error)
    return { text: "Needs another try", tone: "attention" };
  if (project.insights_updated_at) return { text: relative(project.insights_updated_at), tone: "quiet" };
  if (project.processing_status === "ready") return { text: "Ready to review", tone: "quiet" };
  return { text: "No topics yet", tone: "quiet" };
}

export function pendingMapLine(pending: number): string {
  if (pending <= 0) return "Your sessions are in. Pelloch is reading them and will map this project shortly.";
  return `${pending} new session${pending === 1 ? " is" : "s are"} in. Pelloch is reading ${pending === 1 ? "it" : "them"} and will map this project shortly.`;
}

export function learnPrompt(disposition: "own" | "curious", topic: string, projectName: string, evidence: string) {
  const first =
    disposition === "own"
      ? `I want to understand ${topic} well enough to own it in future work.`
      : `I am curious about ${topic} and want a useful starting point.`;
  return [
    first,
    `It came up in my work on ${projectName}. The project evidence was: ${evidence}`,
    "Teach me the most useful idea here first. Explain what it is, how it works, and what happened in this project that makes it relevant. Ground the explanation in the evidence above and give me enough detail to use the idea, then continue from my questions.",
  ].join("\n\n");
}

/**
 * What a failed action shows: the service's own message for a refusal (a status under 500, whose
 * detail speaks to the user), or a native command's rejection text, else the action's fixed text.
 * A server failure's text is the status line or an internal detail, never meant for the user.
 */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error.trim()) return error;
  if (error instanceof ApiError && error.status < 500 && error.message.trim()) return error.message;
  return fallback;
}
