import { describe, expect, it } from "vitest";
import { emptyServiceProject, readFolder, type Project } from "./records";
import {
  codingAgentRowStatus,
  copyProgress,
  folderSyncLine,
  formatSize,
  learnPrompt,
  obsidianRowStatus,
  pendingMapLine,
  scopeLine,
  topicsEntry,
  vaultLabel,
} from "./texts";

const project = (fields: Partial<Project> = {}): Project => ({
  ...emptyServiceProject("/w/app"),
  available_on_this_device: true,
  ...fields,
});
const relative = (iso: string) => `Rel(${iso})`;

describe("vaultLabel", () => {
  it.each([
    ["/Users/me/Vault/", "Vault"],
    ["/a/b", "b"],
    ["  /a/b/  ", "b"],
    ["/", "Obsidian vault"],
    ["", "Obsidian vault"],
  ])("%j is labelled %j", (path, label) => expect(vaultLabel(path)).toBe(label));
});

describe("row statuses", () => {
  it.each([
    [0, true, "Connect", "Choose projects"],
    [0, false, "Open Mac app", "Open Mac app"],
    [1, true, "1 vault connected", "1 project connected"],
    [3, false, "3 vaults connected", "3 projects connected"],
  ])("%i connected, desktop %s", (n, desktop, vaults, projects) => {
    expect(obsidianRowStatus(n, desktop)).toBe(vaults);
    expect(codingAgentRowStatus(n, desktop)).toBe(projects);
  });
});

describe("folderSyncLine", () => {
  it.each([
    [{ device_name: " Ada's laptop ", last_synced_at: "T" }, "Synced from Ada's laptop · updated rel(t)"],
    [{ last_synced_at: "T" }, "Synced from this computer · updated rel(t)"],
    [{ device_name: "Box" }, "Synced from Box"],
    [{ file_count: 1 }, "1 file in sync"],
    [{ file_count: 12 }, "12 files in sync"],
  ])("%j", (fields, line) => expect(folderSyncLine(readFolder({ directory: "/v", ...fields }), relative)).toBe(line));
});

describe("formatSize", () => {
  it.each([
    [0, ""],
    [null, ""],
    [100, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1 MB"],
    [1_073_741_823, "1024 MB"],
    [1_610_612_736, "1.5 GB"],
  ])("%s bytes is %j", (bytes, text) => expect(formatSize(bytes)).toBe(text));
});

describe("scopeLine", () => {
  it.each([
    [{ sync_scope: "from_now" as const }, "Only sessions active after you connect, plus future updates."],
    [
      { sync_scope: "all_history" as const, available_session_count: 42, available_trace_bytes: 5 * 1_048_576 },
      "Every available session for this project on this Mac, plus future updates. 42 available sessions, about 5 MB.",
    ],
    [
      { sync_scope: "last_30_days" as const, connected: true },
      "Sessions active in the previous 30 days, plus future updates. Changes apply to new copying. Sessions already in Orrivale stay.",
    ],
  ])("%j", (fields, line) => expect(scopeLine(project(fields))).toBe(line));
});

describe("copyProgress", () => {
  it.each([
    [
      { connected: true, mirrored_sessions: 3, sync_remaining: 7, sync_remaining_recent: 0 },
      { copied: 3, total: 10, recentIn: true },
    ],
    [
      { connected: true, mirrored_sessions: 0, sync_remaining: 7, sync_remaining_recent: 2 },
      { copied: 0, total: 7, recentIn: false },
    ],
    [{ connected: true, mirrored_sessions: 9, sync_remaining: 0 }, null],
    [{ connected: false, mirrored_sessions: 1, sync_remaining: 4 }, null],
  ])("%j", (fields, progress) => expect(copyProgress(project(fields))).toEqual(progress));
});

describe("topicsEntry", () => {
  it.each([
    [{ processing_status: "processing" as const, pending_sessions: 1 }, "Catching up with 1 new session", "active"],
    [{ processing_status: "processing" as const, pending_sessions: 4 }, "Catching up with 4 new sessions", "active"],
    [{ processing_status: "processing" as const }, "Catching up with recent work", "active"],
    [{ processing_status: "ready" as const, processing_error: "boom" }, "Needs another try", "attention"],
    [{ processing_status: "ready" as const, insights_updated_at: "T" }, "Rel(T)", "quiet"],
    [{ processing_status: "ready" as const }, "Ready to review", "quiet"],
    [{}, "No topics yet", "quiet"],
  ])("%j", (fields, text, tone) => expect(topicsEntry(project(fields), relative)).toEqual({ text, tone }));
});

describe("pendingMapLine and learnPrompt", () => {
  it("counts the pending sessions", () => {
    expect(pendingMapLine(1)).toBe("1 new session is in. Pelloch is reading it and will map this project shortly.");
    expect(pendingMapLine(2)).toBe("2 new sessions are in. Pelloch is reading them and will map this project shortly.");
    expect(pendingMapLine(0)).toMatch(/^Your sessions are in\./);
  });
  it("builds three paragraphs", () => {
    const prompt = learnPrompt("own", "Rust lifetimes", "app", "borrow errors in parser.rs");
    expect(prompt.split("\n\n")).toEqual([
      "I want to understand Rust lifetimes well enough to own it in future work.",
      "It came up in my work on app. The project evidence was: borrow errors in parser.rs",
      expect.stringMatching(/^Teach me the most useful idea here first\./),
    ]);
  });
});
