/**
 * The service's Discord import: `/api/discord-import`. Requests never sign the user out; a
 * failure carries the answer's detail or "Discord import request failed".
 */
import { apiPath } from "../core/api";
import { familyRequest, type RequestFamily } from "../core/family-request";
import { isRecord } from "../shared/json-record";

export const IMPORT_REQUEST_FAILED = "Discord import request failed";

export class DiscordImportError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = "DiscordImportError";
  }
}

const FAMILY: RequestFamily = {
  failedText: IMPORT_REQUEST_FAILED,
  authError: () => new DiscordImportError(401, "Please sign in again."),
  requestError: (status, message) => new DiscordImportError(status, message),
};

const BASE = "/api/discord-import";
const call = (method: string, path: string, json?: unknown) =>
  familyRequest(`${BASE}${path}`, json === undefined ? { method } : { method, json }, FAMILY);

export type ImportStatus = "linked" | "importing" | "done" | "failed" | "cancelled";

export interface DiscordChannel {
  id: string;
  name: string;
  category: string | null;
  readable: boolean;
  selected: boolean;
  hidden: boolean;
}

export interface ImportPlan {
  group_name: string;
  into_group: boolean;
  channels: DiscordChannel[];
  chat_from: string | null;
  reactions: boolean;
  leave_when_done: boolean;
  filter_words: boolean;
}

export interface DiscordImport {
  id: string;
  status: ImportStatus;
  stalled: boolean;
  error: string | null;
  guild_name: string;
  guild_icon_url: string | null;
  community_id: string | null;
  opt_out_url: string | null;
  plan: ImportPlan;
  progress: number | null;
  counts: { messages: number; skipped: number };
  /** Whether the bot is still in the server (it stays when the plan keeps it). */
  bot_in_server: boolean;
}

const str = (v: unknown, fallback = "") => (typeof v === "string" ? v : fallback);
const STATUSES: readonly ImportStatus[] = ["linked", "importing", "done", "failed", "cancelled"];

export function readImport(value: unknown): DiscordImport {
  if (!isRecord(value) || typeof value.id !== "string") throw new DiscordImportError(0, IMPORT_REQUEST_FAILED);
  const plan = isRecord(value.plan) ? value.plan : {};
  const channels = Array.isArray(plan.channels) ? plan.channels.filter(isRecord) : [];
  const counts = isRecord(value.counts) ? value.counts : {};
  return {
    id: value.id,
    status: STATUSES.includes(value.status as ImportStatus) ? (value.status as ImportStatus) : "failed",
    stalled: value.stalled === true,
    error: typeof value.error === "string" && value.error ? value.error : null,
    guild_name: str(value.guild_name, "Discord server"),
    guild_icon_url: str(value.guild_icon_url) || null,
    community_id: str(value.community_id) || null,
    opt_out_url: str(value.opt_out_url) || null,
    plan: {
      group_name: str(plan.group_name),
      into_group: plan.into_group === true,
      channels: channels
        .filter((c) => typeof c.id === "string")
        .map((c) => {
          const readable = c.readable !== false;
          return {
            id: c.id as string,
            name: str(c.name, "channel"),
            category: str(c.category) || null,
            readable,
            // An unreadable channel is never counted as chosen, whatever the answer says.
            selected: readable && c.selected === true,
            hidden: c.hidden_from_everyone === true || c.hidden === true,
          };
        }),
      chat_from: str(plan.chat_from) || null,
      reactions: plan.reactions === true,
      leave_when_done: plan.leave_when_done !== false,
      filter_words: plan.filter_words === true,
    },
    progress: typeof value.progress === "number" ? value.progress : null,
    counts: {
      messages: typeof counts.messages === "number" ? counts.messages : 0,
      skipped: typeof counts.skipped === "number" ? counts.skipped : 0,
    },
    bot_in_server: value.bot_in_server === true,
  };
}

export type PlanChange = Partial<{
  group_name: string;
  selected: string[];
  chat_from: string | null;
  reactions: boolean;
  leave_when_done: boolean;
  filter_words: boolean;
}>;

const one = (id: string) => apiPath`/imports/${id}`;

export const importAvailable = async () => {
  const answer = await call("GET", "/availability");
  return isRecord(answer) && answer.available === true;
};
export const connectBot = async (communityId: string | null) =>
  str(
    (
      (await call("POST", "/connect", { frontend_origin: window.location.origin, community_id: communityId })) as
        { url?: unknown } | undefined
    )?.url,
  );
export const listImports = async () => {
  const answer = await call("GET", "/imports");
  const items = Array.isArray(answer)
    ? answer
    : isRecord(answer) && Array.isArray(answer.imports)
      ? answer.imports
      : [];
  return items.flatMap((item) => {
    try {
      return [readImport(item)];
    } catch {
      return [];
    }
  });
};
export const getImport = async (id: string) => readImport(await call("GET", one(id)));
export const scanImport = async (id: string) => readImport(await call("POST", `${one(id)}/scan`));
export const patchImport = async (id: string, change: PlanChange) => readImport(await call("PATCH", one(id), change));
export const importAction = async (id: string, action: "start" | "cancel" | "leave" | "hide") =>
  readImport(await call("POST", `${one(id)}/${action}`));

const group = (id: string) => apiPath`/communities/${id}`;
/** Starts a claim of one's Discord messages in a group: the address of Discord's sign-in. */
export const startClaim = async (communityId: string) =>
  str(
    (
      (await call("POST", `${group(communityId)}/claim`, { frontend_origin: window.location.origin })) as
        { url?: unknown } | undefined
    )?.url,
  );

/** What a group holds of Discord: whether it came from a server, and whether the bot is still in it. */
export interface GroupDiscordState {
  from_discord: boolean;
  can_bring: boolean;
  bot_in_server: boolean;
  import_id: string | null;
  guild_name: string;
  finished_at: string | null;
  /** What came over under the viewer's name after a claim, or null before any. */
  claim: { discord_name: string; messages: number } | null;
}

export async function getGroupDiscord(communityId: string): Promise<GroupDiscordState> {
  const v = await call("GET", group(communityId));
  const r = isRecord(v) ? v : {};
  return {
    from_discord: r.from_discord === true,
    can_bring: r.can_bring === true,
    bot_in_server: r.bot_in_server === true,
    import_id: str(r.import_id) || null,
    guild_name: str(r.guild_name, "Discord"),
    finished_at: str(r.finished_at) || null,
    claim: isRecord(r.claim)
      ? {
          discord_name: str(r.claim.discord_name, "Your Discord account"),
          messages: typeof r.claim.messages === "number" ? r.claim.messages : 0,
        }
      : null,
  };
}

/** The member's Discord picture becomes their picture here. */
export const takeDiscordAvatar = async (communityId: string) =>
  str(((await call("POST", `${group(communityId)}/avatar`)) as { avatar_url?: unknown } | undefined)?.avatar_url);
