/**
 * What the assistant may do in one connected app (or MCP server, toolkit "mcp_" + slug): read
 * only or read and change, the app's tools grouped by how much they need the user, and whether it
 * keeps short notes from the app.
 */
import { apiJson, apiPath } from "../core/api";
import { listIn, objectOf, optionalText, text } from "./fields";

export type AccessLevel = "read" | "write";
export type ToolTier = "read" | "change" | "ask" | "ask_twice";

export interface AppTool {
  tool: string;
  name: string;
  tier: ToolTier;
  reason: string | null;
}

export interface AppAccess {
  access: AccessLevel;
  tools: AppTool[];
  notes: { connected: boolean; enabled: boolean };
}

const TIERS: readonly ToolTier[] = ["read", "change", "ask", "ask_twice"];

export function readAppAccess(answer: unknown): AppAccess {
  const what = "app access";
  const r = objectOf(answer, what);
  const notes = r.notes === undefined || r.notes === null ? {} : objectOf(r.notes, `${what}: notes`);
  return {
    access: r.access === "write" ? "write" : "read",
    tools: listIn(r, "tools", what).map((item) => {
      const t = objectOf(item, "tool");
      const tier = text(t, "tier", "tool");
      if (!(TIERS as readonly string[]).includes(tier)) throw new Error(`tool: unknown tier ${JSON.stringify(tier)}`);
      return {
        tool: text(t, "tool", "tool"),
        name: optionalText(t, "name", "tool") ?? text(t, "tool", "tool"),
        tier: tier as ToolTier,
        reason: optionalText(t, "reason", "tool"),
      };
    }),
    notes: { connected: notes.connected === true, enabled: notes.enabled === true },
  };
}

const appPath = (toolkit: string) => apiPath`/api/integrations/context/apps/${toolkit}`;

export async function loadAppAccess(toolkit: string): Promise<AppAccess> {
  return readAppAccess(await apiJson<unknown>(appPath(toolkit)));
}

export async function setAppAccess(toolkit: string, access: AccessLevel): Promise<void> {
  await apiJson(`${appPath(toolkit)}/access`, { method: "PUT", json: { access } });
}

export async function setAppNotes(toolkit: string, enabled: boolean): Promise<void> {
  await apiJson(`${appPath(toolkit)}/notes`, { method: "PUT", json: { enabled } });
}

export interface ToolGroup {
  tier: ToolTier;
  title: string;
  tools: AppTool[];
  note: string;
  /** Shown dimmed: the tier needs write access the app does not have. */
  dimmed: boolean;
}

const TITLES: Record<ToolTier, string> = {
  read: "Reads",
  change: "Changes",
  ask: "Asks you first",
  ask_twice: "Asks twice",
};
const READ_ONLY = "Off while Pelloch can only read.";
const NOTES: Record<ToolTier, string> = {
  read: "Pelloch uses these whenever they help.",
  change: "Pelloch uses these when you ask for a change.",
  ask: "Pelloch shows you the change in chat and waits for your approval.",
  ask_twice: "These can't be undone, so you approve them twice.",
};

/** The tool groups in their fixed order; a tier without tools is left out. */
export function toolGroups(access: AppAccess): ToolGroup[] {
  const write = access.access === "write";
  return TIERS.map((tier) => ({
    tier,
    title: TITLES[tier],
    tools: access.tools.filter((t) => t.tier === tier),
    note: tier === "read" || write ? NOTES[tier] : READ_ONLY,
    dimmed: tier !== "read" && !write,
  })).filter((group) => group.tools.length > 0);
}

export const ACCESS_FAILED = "That change didn't save. Please try again.";
export const ACCESS_LOAD_FAILED = "Couldn't load what Pelloch can do here.";
