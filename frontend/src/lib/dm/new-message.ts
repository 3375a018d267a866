/**
 * Who "New message" offers: the assistant's own entry (when the host offers it), the members of
 * every group the viewer is active in, and the people the service finds for a typed query, at
 * most eight rows, with a "Message @handle" row when nobody listed has exactly the typed handle.
 */
import { communitiesStore } from "../communities/list-store";
import { listMembers } from "../communities/client";
import type { Member } from "../communities/records";
import { onResetAllStores } from "../stores/factory";
import type { DmRecipient } from "./conversations";

/** The assistant's entry: choosing it starts a new conversation with the assistant. */
export const ASSISTANT_ENTRY: DmRecipient = Object.freeze({
  id: "__pelloch__",
  username: "pelloch",
  display_name: "Pelloch",
  avatar_url: null,
});

export const NEW_MESSAGE_MAX_ROWS = 8;
/** Queries shorter than this (after a leading "@") are not sent to the service. */
export const RECIPIENT_QUERY_MIN = 2;

export type NewMessageRow =
  | { kind: "assistant"; person: DmRecipient }
  | { kind: "person"; person: DmRecipient }
  | { kind: "handle"; handle: string };

/** The typed text as a handle: trimmed, one leading "@" removed. */
export const typedHandle = (query: string) => query.trim().replace(/^@/, "");

const matches = (person: DmRecipient, needle: string) =>
  !needle ||
  (person.username ?? "").toLowerCase().includes(needle) ||
  (person.display_name ?? "").toLowerCase().includes(needle);

/** The rows for a query, from the candidates known and the service's answer for it. */
export function newMessageRows(input: {
  query: string;
  viewerId: string | null;
  offerAssistant: boolean;
  members: readonly DmRecipient[];
  found: readonly DmRecipient[];
}): NewMessageRow[] {
  const handle = typedHandle(input.query);
  const needle = handle.toLowerCase();
  const rows: NewMessageRow[] = [];
  const seen = new Set<string>(input.viewerId ? [input.viewerId] : []);
  if (input.offerAssistant && matches(ASSISTANT_ENTRY, needle)) {
    rows.push({ kind: "assistant", person: ASSISTANT_ENTRY });
    seen.add(ASSISTANT_ENTRY.id);
  }
  for (const person of [...input.members.filter((m) => matches(m, needle)), ...input.found]) {
    if (seen.has(person.id)) continue;
    seen.add(person.id);
    rows.push({ kind: "person", person });
  }
  const exact = rows.some((r) => r.kind !== "handle" && (r.person.username ?? "").toLowerCase() === needle);
  if (!handle || exact) return rows.slice(0, NEW_MESSAGE_MAX_ROWS);
  // The handle row always fits: it takes the last place when the list is full.
  return [...rows.slice(0, NEW_MESSAGE_MAX_ROWS - 1), { kind: "handle", handle }];
}

const memberReads = new Map<string, Promise<Member[]>>();
onResetAllStores(() => memberReads.clear());

const asRecipient = (m: Member): DmRecipient | null => {
  const id = m.user?.id ?? m.user_id;
  if (!id) return null;
  return {
    id,
    username: m.user?.username ?? null,
    display_name: m.user?.display_name ?? null,
    avatar_url: m.user?.avatar_url ?? null,
  };
};

/**
 * The active members of the viewer's active groups, each person once, by name. Each group's members are
 * read once per page; a group whose read fails is left out (and read again next time).
 */
export async function communityPeople(): Promise<DmRecipient[]> {
  await communitiesStore.ensureLoaded().catch(() => {});
  const groups = communitiesStore.useStore
    .getState()
    .items.filter((c) => (c.membership_status ?? "active") === "active");
  const lists = await Promise.all(
    groups.map((g) => {
      let read = memberReads.get(g.id);
      if (!read) {
        read = listMembers(g.id);
        memberReads.set(g.id, read);
        read.catch(() => memberReads.delete(g.id));
      }
      return read.catch(() => [] as Member[]);
    }),
  );
  const people = new Map<string, DmRecipient>();
  for (const m of lists.flat()) {
    if (m.status && m.status !== "active") continue;
    const person = asRecipient(m);
    if (person && !people.has(person.id)) people.set(person.id, person);
  }
  const label = (p: DmRecipient) => (p.display_name || p.username || "").toLowerCase();
  return [...people.values()].sort((a, b) => label(a).localeCompare(label(b)));
}
