import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { apiJson, apiPath } from "../../../../lib/core/api";
import { storageGet } from "../../../../lib/core/safe-storage";
import { USER_ID_KEY } from "../../../../lib/keys/storage-keys";
import { readCached, writeCached } from "../../../../lib/stores/local-cache";
import { Button } from "../../../../ui/Button";
import { CardFrame, CardLine } from "./CardFrame";
import { groupLinkKey, type GroupLink } from "../parts";

export interface GroupCardData {
  id: string;
  name?: string;
  member_count?: number;
  join?: string;
  viewer?: string;
}

const CACHE_KIND = "group-cards";
const CACHE_KEEP = 60;
const CACHE_MAX_CHARS = 4_000;
const loads = new Map<string, Promise<GroupCardData | null>>();

const queryOf = (link: GroupLink) =>
  link.kind === "invite"
    ? `invite=${encodeURIComponent(link.token)}`
    : link.kind === "code"
      ? `code=${encodeURIComponent(link.code)}`
      : `community=${encodeURIComponent(link.id)}`;

/** The card of a group link, asked once per user and link; requests at the same time share one. */
export function loadGroupCard(userId: string | null, link: GroupLink): Promise<GroupCardData | null> {
  const key = `${userId ?? ""}|${groupLinkKey(link)}`;
  const running = loads.get(key);
  if (running) return running;
  const load = apiJson<GroupCardData>(`/api/group-cards?${queryOf(link)}`, { redirectOn401: false })
    .then((card) => {
      if (!card || typeof card.id !== "string") return null;
      writeCached(userId, CACHE_KIND, groupLinkKey(link), card, CACHE_KEEP, CACHE_MAX_CHARS);
      return card;
    })
    .catch(() => {
      loads.delete(key);
      return null;
    });
  loads.set(key, load);
  return load;
}

async function joinFrom(link: GroupLink, card: GroupCardData): Promise<string> {
  if (link.kind === "code") {
    await apiJson(apiPath`/api/invites/${link.code}/join`, { method: "POST", redirectOn401: false });
    return "member";
  }
  if (link.kind === "invite") {
    await apiJson(apiPath`/api/communities/invites/${link.token}/accept`, { method: "POST", redirectOn401: false });
    return "member";
  }
  const answer = await apiJson<{ status?: string }>(apiPath`/api/communities/${card.id}/join-requests`, {
    method: "POST",
    json: { source: "link", note: "From a link shared in a message" },
    redirectOn401: false,
  });
  const status = answer?.status ?? "";
  return status === "member" || status === "joined" || status === "accepted" ? "member" : "pending";
}

/** A group named by a link in a message, joined (or asked to join) from the card. */
export function GroupCard({ link }: { link: GroupLink }) {
  const userId = storageGet(USER_ID_KEY);
  const [card, setCard] = useState<GroupCardData | null>(() =>
    readCached<GroupCardData>(userId, CACHE_KIND, groupLinkKey(link)),
  );
  const [joining, setJoining] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void loadGroupCard(userId, link).then((loaded) => {
      if (live && loaded) setCard(loaded);
    });
    return () => {
      live = false;
    };
  }, [userId, link]);
  if (!card) return null;
  const approval = card.join === "approval";
  const join = async () => {
    if (joining) return;
    setJoining(true);
    setError(null);
    try {
      const viewer = await joinFrom(link, card);
      const next = {
        ...card,
        viewer,
        member_count: viewer === "member" ? (card.member_count ?? 0) + 1 : card.member_count,
      };
      setCard(next);
      writeCached(userId, CACHE_KIND, groupLinkKey(link), next, CACHE_KEEP, CACHE_MAX_CHARS);
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message.trim()) || "Couldn't send the request just now. Try again.",
      );
    } finally {
      setJoining(false);
    }
  };
  return (
    <CardFrame component="PellochGroupCard" data-viewer={card.viewer ?? ""}>
      <Link to={`/social/${encodeURIComponent(card.id)}`} className="font-semibold underline">
        {card.name ?? "Group"}
      </Link>
      {typeof card.member_count === "number" && (
        <p className="type-label-sm">
          {card.member_count} {card.member_count === 1 ? "member" : "members"}
        </p>
      )}
      {card.viewer === "pending" ? (
        <CardLine>Requested</CardLine>
      ) : card.viewer !== "member" ? (
        <div>
          <Button size="sm" affordanceId="pelloch.group-card.join" disabled={joining} onClick={() => void join()}>
            {joining ? (approval ? "Sending..." : "Joining...") : approval ? "Ask to join" : "Join"}
          </Button>
        </div>
      ) : null}
      {error && <CardLine alert>{error}</CardLine>}
    </CardFrame>
  );
}
