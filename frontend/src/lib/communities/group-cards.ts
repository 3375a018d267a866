/**
 * The cards of group links: read once per (user, link) from /api/group-cards, requests at the
 * same time sharing one, kept in the "group-cards" cache, and held in a store so every card of
 * the same link shows a join made from any of them. Joining: a code card joins by the code, an
 * invite card accepts the invite (both make the viewer a member, one more member on the card);
 * any other card asks to join, and shows the answer's state.
 */
import { storageGet } from "../core/safe-storage";
import { USER_ID_KEY } from "../keys/storage-keys";
import { createStore, onResetAllStores } from "../stores/factory";
import { readCached, writeCached } from "../stores/local-cache";
import { acceptInvite, getGroupCard, joinByCode, requestToJoin } from "./client";
import { groupLinkKey, type GroupLink } from "./group-links";
import type { GroupCard } from "./records";
import { failureMessage } from "./request";

export const JOIN_FAILED = "Couldn't send the request just now. Try again.";
export const LINK_JOIN_NOTE = "From a link shared in a message";
const CACHE_KIND = "group-cards";
const CACHE_KEEP = 60;
const CACHE_MAX_CHARS = 4_000;

export const useGroupCards = createStore<{ byKey: Record<string, GroupCard> }>(() => ({ byKey: {} }));
const loads = new Map<string, Promise<GroupCard | null>>();
onResetAllStores(() => loads.clear());

export const groupCardKey = (userId: string | null, link: GroupLink) => `${userId ?? ""}|${groupLinkKey(link)}`;

function keep(userId: string | null, link: GroupLink, card: GroupCard) {
  useGroupCards.setState((s) => ({ byKey: { ...s.byKey, [groupCardKey(userId, link)]: card } }));
  writeCached(userId, CACHE_KIND, groupLinkKey(link), card, CACHE_KEEP, CACHE_MAX_CHARS);
}

/** The card this page knows for a link: the one in the store, else the kept one. */
export function knownGroupCard(userId: string | null, link: GroupLink): GroupCard | null {
  return (
    useGroupCards.getState().byKey[groupCardKey(userId, link)] ?? readCached(userId, CACHE_KIND, groupLinkKey(link))
  );
}

/** Reads a link's card once per user; a failed read is forgotten, so a later card asks again. */
export function loadGroupCard(userId: string | null, link: GroupLink): Promise<GroupCard | null> {
  const key = groupCardKey(userId, link);
  const running = loads.get(key);
  if (running) return running;
  const which =
    link.kind === "invite"
      ? { invite: link.token }
      : link.kind === "code"
        ? { code: link.code }
        : { community: link.id };
  const load = getGroupCard(which).then(
    (card) => {
      // A join made meanwhile wins over the card read before it.
      const joined = useGroupCards.getState().byKey[key];
      if (joined?.viewer === "member" || joined?.viewer === "pending") return joined;
      keep(userId, link, card);
      return card;
    },
    () => {
      loads.delete(key);
      return null;
    },
  );
  loads.set(key, load);
  return load;
}

/** Joins (or asks to join) from a card; the card after it, or throws with the text to show. */
export async function joinFromCard(
  link: GroupLink,
  card: GroupCard,
  userId = storageGet(USER_ID_KEY),
): Promise<GroupCard> {
  let viewer: string;
  try {
    if (link.kind === "code") {
      await joinByCode(link.code);
      viewer = "member";
    } else if (link.kind === "invite") {
      await acceptInvite(link.token);
      viewer = "member";
    } else {
      const answer = await requestToJoin(card.id, "link", LINK_JOIN_NOTE);
      viewer =
        answer.status === "member" || answer.status === "joined" || answer.status === "accepted" ? "member" : "pending";
    }
  } catch (error) {
    throw new Error(failureMessage(error, JOIN_FAILED), { cause: error });
  }
  const next: GroupCard = {
    ...card,
    viewer,
    ...(viewer === "member" && card.viewer !== "member" ? { member_count: (card.member_count ?? 0) + 1 } : {}),
  };
  keep(userId, link, next);
  return next;
}
