import { useState } from "react";
import { Link } from "react-router-dom";
import { apiJson, apiPath } from "../../../../lib/core/api";
import { Button } from "../../../../ui/Button";
import { CardFrame, CardLine } from "./CardFrame";
import { profilePath } from "./PeopleCard";
import { useCardRecord } from "../useCardRecord";
import type { JoinRequest } from "../parts";

/** Someone asking to join one of the user's groups, answered from the card. */
export function JoinRequestCard({ request }: { request: JoinRequest }) {
  const base = apiPath`/api/communities/${request.community_id}/join-requests/${request.request_id}`;
  const card = useCardRecord<{ status?: string }>(base);
  const [answering, setAnswering] = useState<"accept" | "decline" | null>(null);
  const [answered, setAnswered] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const asker = request.asker;
  const name = asker.name ?? asker.username ?? "Someone";
  const status = answered ?? card.record?.status ?? "pending";
  const answer = async (choice: "accept" | "decline") => {
    if (answering) return;
    setAnswering(choice);
    setError(null);
    try {
      await apiJson(`${base}/${choice}`, { method: "POST", redirectOn401: false });
      setAnswered(choice === "accept" ? "accepted" : "declined");
    } catch (failure) {
      setError((failure instanceof Error && failure.message.trim()) || "Couldn't answer just now.");
    } finally {
      setAnswering(null);
    }
  };
  const firstName = name.split(/\s+/)[0];
  return (
    <CardFrame component="PellochJoinRequestCard" data-status={status}>
      <p>
        {asker.id || asker.username ? (
          <Link to={profilePath({ username: asker.username, id: asker.id })} className="font-semibold underline">
            {name}
          </Link>
        ) : (
          <strong>{name}</strong>
        )}{" "}
        wants to join {request.community_name ?? "your group"}
      </p>
      {request.note && <p className="italic">{request.note}</p>}
      {status === "accepted" || status === "approved" ? (
        <CardLine>{firstName} is in.</CardLine>
      ) : status === "declined" ? (
        <CardLine>Declined.</CardLine>
      ) : (
        <div className="flex gap-2">
          <Button
            size="sm"
            affordanceId="pelloch.join-request.accept"
            disabled={!!answering}
            onClick={() => void answer("accept")}
          >
            {answering === "accept" ? "Accepting..." : "Accept"}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            affordanceId="pelloch.join-request.decline"
            disabled={!!answering}
            onClick={() => void answer("decline")}
          >
            {answering === "decline" ? "Declining..." : "Decline"}
          </Button>
        </div>
      )}
      {error && <CardLine alert>{error}</CardLine>}
    </CardFrame>
  );
}
