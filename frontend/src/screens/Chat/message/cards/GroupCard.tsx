import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import {
  groupCardKey,
  joinFromCard,
  knownGroupCard,
  loadGroupCard,
  useGroupCards,
} from "../../../../lib/communities/group-cards";
import type { GroupLink } from "../../../../lib/communities/group-links";
import { communityLink } from "../../../../lib/communities/links";
import type { GroupCard as GroupCardData } from "../../../../lib/communities/records";
import { storageGet } from "../../../../lib/core/safe-storage";
import { USER_ID_KEY } from "../../../../lib/keys/storage-keys";
import { Button } from "../../../../ui/Button";
import { CardFrame, CardLine } from "./CardFrame";

/** A group named by a link in a message, joined (or asked to join) from the card. */
export function GroupCard({ link }: { link: GroupLink }) {
  const userId = storageGet(USER_ID_KEY);
  const [first] = useState<GroupCardData | null>(() => knownGroupCard(userId, link));
  const card = useGroupCards((s) => s.byKey[groupCardKey(userId, link)]) ?? first;
  const [joining, setJoining] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    void loadGroupCard(userId, link);
  }, [userId, link]);
  if (!card) return null;
  const approval = card.join === "approval";
  const join = async () => {
    if (joining) return;
    setJoining(true);
    setError(null);
    try {
      await joinFromCard(link, card, userId);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setJoining(false);
    }
  };
  return (
    <CardFrame component="PellochGroupCard" data-viewer={card.viewer ?? ""}>
      <Link to={communityLink(card.id)} className="font-semibold underline">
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
