// A group with its assistant over the fake service's models, for the browser tests: Ana's group
// "Tango" with its coach renamed "Tutu", Bo a member, each signed in by their own token.
// @ts-expect-error plain JavaScript module of the fake service
import { installChannels } from "../../tests/fake-service/channels.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCoach } from "../../tests/fake-service/coach.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
import { fake } from "./harness";
import { serveMembers } from "./members";

export const tokenOf = (who: string) => ["sess", who, "9d41c2e7b5a3f0"].join("_");
export const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
export const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };

export interface Coach {
  failPelloch: number;
  pellochPosts: Array<{
    userId: string;
    json: { request_id: string; body: string; channel_id: string | null; parent_message_id?: string | null };
  }>;
  state(g: string): { status: { working: string[]; queued: string[] } };
  lane(g: string, user: string): Array<{ body: string; role: string }>;
  lend(g: string, user: string, fields: Record<string, unknown>): unknown;
  lendsOf(user: string): Array<{ app: string }>;
  coachSignIns(g: string): { entries: Array<{ host: string }>; secrets: Map<string, string> };
  /** Adds an item to one of the coach's lists and tells every member. */
  add(g: string, list: "rules" | "offers" | "banners" | "lendCalls" | "moments", fields: object): { id: string };
  failDecisions: number;
  failAssist: number;
  runningAssist(g: string, channel: string): { brief: string; texts: string[] } | null;
  finishAssist(g: string, channel: string): void;
}
export interface World {
  group: string;
  coach: Coach;
  channels: {
    messages(g: string, place: string): Array<{ id: string; body: string; sender_id: string }>;
    post(g: string, place: string, user: string, body: string): { id: string };
    add(g: string, user: string, fields: object): { id: string };
  };
  dms: { openSockets(user: string): number; received: Array<{ userId: string; frame: Record<string, unknown> }> };
}

/** Ana's group "Tango" with its assistant renamed "Tutu", Bo a member. */
export function serveCoachGroup(): World {
  const accounts = [ana, bo].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts);
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  const channels = installChannels(fake, { accounts, groups, dms });
  const coach = installCoach(fake, { accounts, groups, channels, dms }) as Coach & {
    enable(g: string, p: object): void;
  };
  const group = groups.create(ana.id, { name: "Tango" }).id;
  groups.join(group, bo.id);
  coach.enable(group, { name: "Tutu" });
  return { group, coach, channels, dms };
}

/** The place id of the group chat in the channels model. */
export const CHAT = "chat";
