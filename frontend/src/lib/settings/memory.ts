/**
 * What the assistant remembers: the overview's shape, how an item's details read, and the
 * commands that change it. A command that failed and is sent again unchanged keeps its operation
 * id, so the service applies it at most once however many times the user retries; a different
 * command, or the same one after it succeeded, gets a new id.
 */
import { apiFetch } from "../core/api";
import { errorMessageOf } from "../core/api-error";
import { randomClientId } from "../stores/ui-store";

export type MemoryKind = "preference" | "background" | "goal" | "constraint" | "learning_style";
export type MemorySection = "interests" | "knowledge" | "gaps" | "goals" | "learning" | "teaching";
export type MemoryApplies = "everywhere" | "conversation" | "pursuit" | "path" | "orrivale";

export interface MemoryItem {
  id: string;
  lineage_id: string;
  version: number;
  kind: MemoryKind;
  section?: MemorySection | null;
  content: string;
  conditions?: string[] | null;
  expires_at?: string | null;
  applies?: MemoryApplies | null;
  place?: string | null;
}

export interface MemoryOverview {
  learning_enabled: boolean;
  recall_enabled: boolean;
  told: MemoryItem[];
  noticed: MemoryItem[];
  forgotten: MemoryItem[];
}

export const MEMORY_KINDS: ReadonlyArray<{ kind: MemoryKind; label: string }> = [
  { kind: "preference", label: "Preference" },
  { kind: "background", label: "About you" },
  { kind: "goal", label: "Goal" },
  { kind: "constraint", label: "Limit" },
  { kind: "learning_style", label: "How you learn" },
];

export const MEMORY_SECTIONS: ReadonlyArray<{ section: MemorySection; label: string }> = [
  { section: "interests", label: "Interests" },
  { section: "knowledge", label: "What you know" },
  { section: "gaps", label: "Where you might get stuck" },
  { section: "goals", label: "Goals and next steps" },
  { section: "learning", label: "How you learn" },
  { section: "teaching", label: "What helps you learn" },
];

export const MEMORY_TEXT_MAX = 500;
export const MEMORY_CONDITIONS_MAX = 3;

/** The noticed items of each section, in the sections' order; an item with no section is "learning". */
export function noticedBySection(items: readonly MemoryItem[]) {
  return MEMORY_SECTIONS.map(({ section, label }) => ({
    section,
    label,
    items: items.filter((i) => (i.section ?? "learning") === section),
  })).filter((s) => s.items.length > 0);
}

const ONE_OF: Record<Exclude<MemoryApplies, "everywhere">, string> = {
  conversation: "conversation",
  pursuit: "pursuit",
  path: "learning path",
  orrivale: "orrivale",
};

/** The detail lines of an item: where it applies, when, and until when. */
export function memoryDetails(item: MemoryItem, today = new Date()): string[] {
  const lines: string[] = [];
  const applies = item.applies ?? "everywhere";
  if (applies === "everywhere") lines.push("Everywhere");
  else lines.push(item.place ? `Only in ${item.place}` : `Only in one ${ONE_OF[applies]}`);
  const conditions = (item.conditions ?? []).filter((c) => c.trim());
  if (conditions.length) lines.push(`When ${conditions.join("; ")}`);
  if (item.expires_at) {
    const until = new Date(item.expires_at);
    if (!Number.isNaN(until.getTime())) {
      const options: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" };
      if (until.getFullYear() !== today.getFullYear()) options.year = "numeric";
      lines.push(`Until ${until.toLocaleDateString("en-US", options)}`);
    }
  }
  return lines;
}

/** The non-empty "Only when" lines of the editor's text, or null when there are too many. */
export function conditionLines(text: string): string[] | null {
  const lines = text
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean);
  return lines.length > MEMORY_CONDITIONS_MAX ? null : lines;
}

/** A date input's value as the day it names in local time, yyyy-mm-dd. */
export function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

interface Edits {
  content: string;
  conditions: string[];
  expires_on: string | null;
  time_zone: string;
}
export type MemoryCommand =
  | ({ action: "add"; kind: MemoryKind } & Edits)
  | ({ action: "edit"; item_id: string; expected_version: number } & Edits)
  | { action: "forget" | "restore"; item_id: string; expected_version: number };

export const browserTimeZone = () => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
};

/** Hands out operation ids: the same one while an identical command is retried, until it succeeds. */
export class OperationIds {
  private pending: { key: string; id: string } | null = null;
  constructor(private readonly make: () => string = randomClientId) {}

  idFor(command: MemoryCommand): string {
    const key = JSON.stringify(command);
    if (this.pending?.key !== key) this.pending = { key, id: this.make() };
    return this.pending.id;
  }

  succeeded(command: MemoryCommand): void {
    if (this.pending?.key === JSON.stringify(command)) this.pending = null;
  }
}

export class MemoryCommandError extends Error {
  override name = "MemoryCommandError";
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

const SAVE_FAILED = "Couldn't save that. Check your connection and try again.";

async function failure(response: Response | null): Promise<MemoryCommandError> {
  if (!response) return new MemoryCommandError(0, SAVE_FAILED);
  const message = response.status < 500 ? await errorMessageOf(response).catch(() => "") : "";
  const generic = !message || message === response.statusText;
  return new MemoryCommandError(response.status, generic ? SAVE_FAILED : message);
}

export async function loadMemory(): Promise<MemoryOverview> {
  const response = await apiFetch("/api/memory/overview", { signal: AbortSignal.timeout(30_000) });
  if (!response.ok) throw new Error(`memory overview: ${response.status}`);
  return (await response.json()) as MemoryOverview;
}

/** Sends one command with its operation id; the answer is the new overview. */
export async function sendMemoryCommand(command: MemoryCommand, operationId: string): Promise<MemoryOverview> {
  const response = await apiFetch("/api/memory/commands", {
    method: "POST",
    json: { ...command, operation_id: operationId },
  }).catch(() => null);
  if (!response?.ok) throw await failure(response);
  return (await response.json()) as MemoryOverview;
}

export async function changeMemorySettings(
  change: Partial<Pick<MemoryOverview, "learning_enabled" | "recall_enabled">>,
): Promise<void> {
  const response = await apiFetch("/api/memory/settings", { method: "PATCH", json: change }).catch(() => null);
  if (!response?.ok) throw await failure(response);
}
