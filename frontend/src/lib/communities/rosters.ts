/**
 * The member list of each group, kept per user in the apps database (store "rosters") so a group
 * opens with the members it had last time while the fresh list loads. A cache only: a read that
 * fails or finds something unreadable gives nothing, and a write that fails is dropped.
 */
import { inAppsStore } from "../shared/apps-db";
import { readMember, type Member } from "./records";

const STORE = "rosters";
const keyOf = (userId: string, communityId: string) => `${userId}:${communityId}`;

export async function readRoster(userId: string, communityId: string): Promise<Member[] | null> {
  try {
    const stored = await inAppsStore<unknown>(STORE, "readonly", (s) => s.get(keyOf(userId, communityId)));
    if (!Array.isArray(stored)) return null;
    const members: Member[] = [];
    for (const entry of stored) {
      try {
        members.push(readMember(entry));
      } catch {
        /* an entry an older build wrote differently is left out */
      }
    }
    return members;
  } catch {
    return null;
  }
}

export async function writeRoster(userId: string, communityId: string, members: readonly Member[]): Promise<void> {
  try {
    await inAppsStore(STORE, "readwrite", (s) => s.put([...members], keyOf(userId, communityId)));
  } catch {
    /* dropped: the next visit reads the members from the service */
  }
}
