/**
 * How a lend reads on its receipt in Settings: each tool's label, the scopes it is limited to,
 * who sees results, until when, and its recent uses. The lend's record and its narrowing belong to
 * the lends client; this file only words what it holds.
 */

export interface LendUse {
  tool: string;
  tool_input?: Record<string, unknown> | null;
  outcome: "ran" | "asked" | "failed" | string;
  created_at: string;
}

export interface Lend {
  community_id: string;
  app: string;
  app_name: string;
  group: string;
  jobs: Array<{ id: string; title: string }>;
  tools: string[];
  places: Array<{ id: string; label: string }>;
  inputs: Record<string, string[]>;
  for_whom: "lender" | "group" | string;
  until?: string | null;
  uses: LendUse[];
}

/** "gmail_send_draft" of the app "Gmail" → "Send draft". */
export function toolLabel(tool: string, appName: string): string {
  const prefix = `${appName.toLowerCase().replace(/\s+/g, "_")}_`;
  const bare = tool.toLowerCase().startsWith(prefix) ? tool.slice(prefix.length) : tool;
  const spaced = bare.replace(/_/g, " ").trim();
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The lend's limits, or "Anywhere in your account" when it has none. */
export function lendScopes(lend: Pick<Lend, "places" | "inputs">): string[] {
  const scopes = lend.places.map((p) => `Only in ${p.label}`);
  for (const [name, values] of Object.entries(lend.inputs ?? {}))
    if (values.length) scopes.push(`Only ${name}: ${values.join(", ")}`);
  return scopes.length ? scopes : ["Anywhere in your account"];
}

const OUTCOMES: Record<string, string> = { ran: "Ran", asked: "Asked you", failed: "Failed" };
const USE_INPUTS_MAX = 3;
const USE_INPUTS_CHARS = 80;

/** A use's line after its tool and time: the outcome, the note for an ask, and up to three inputs. */
export function lendUseDetails(use: LendUse): { outcome: string; note: string; inputs: string } {
  const values = Object.values(use.tool_input ?? {})
    .filter((v): v is string | number => typeof v === "string" || typeof v === "number")
    .slice(0, USE_INPUTS_MAX)
    .map(String)
    .join(" · ");
  return {
    outcome: OUTCOMES[use.outcome] ?? use.outcome,
    note: use.outcome === "asked" ? " · Sent to you for an OK" : "",
    inputs: values.length > USE_INPUTS_CHARS ? values.slice(0, USE_INPUTS_CHARS) : values,
  };
}
