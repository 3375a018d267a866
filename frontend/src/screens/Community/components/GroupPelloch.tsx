import { useEffect, useState } from "react";
import { coachStore, EMPTY_LANE, laneKey, pellochLanes, type LaneMessage, type LanePlace } from "../../../lib/coach";

const SHARE_WARNING = "Share this message with everyone in the group. This can't be undone.";

function timeOf(iso?: string): string {
  if (!iso) return "";
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? "" : at.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" });
}

function LaneMessageRow({
  message,
  place,
  viewerName,
}: {
  message: LaneMessage;
  place: LanePlace;
  viewerName: string;
}) {
  const [confirming, setConfirming] = useState(false);
  const shared = !!message.public_message_id;
  const mine = message.role === "user";
  const time = timeOf(message.created_at);
  return (
    <li
      data-component="GroupPellochMessage"
      data-role={message.role}
      data-private={shared ? undefined : true}
      className="rounded-md bg-(--color-surface-raised) px-2 py-1"
    >
      <p className="type-label-sm">{mine ? viewerName : "Your Pelloch"}</p>
      <p className="type-body-sm whitespace-pre-wrap">
        {message.status === "pending" && !message.body ? "Pelloch is working" : message.body}
      </p>
      <p className="type-body-xs text-(--color-text-secondary)">
        {time ? `${time} · ` : ""}
        {shared ? "Shared with group" : "Only you"}
      </p>
      {!shared && message.status === "complete" && message.role === "assistant" && (
        <div className="type-body-xs flex flex-wrap items-center gap-2">
          {confirming ? (
            <>
              <span>{SHARE_WARNING}</span>
              <button
                type="button"
                className="underline"
                onClick={() => {
                  setConfirming(false);
                  void pellochLanes.share(place, message.id, "exchange");
                }}
              >
                Share exchange up to here
              </button>
              <button type="button" className="underline" onClick={() => setConfirming(false)}>
                Keep it private
              </button>
            </>
          ) : (
            <button type="button" className="underline" onClick={() => setConfirming(true)}>
              Share with group
            </button>
          )}
        </div>
      )}
    </li>
  );
}

/** The member's private exchanges with their own assistant in this place ("Your Pelloch"). */
export function GroupPelloch({ place, viewerName }: { place: LanePlace; viewerName: string }) {
  const key = laneKey(place);
  const lane = coachStore((s) => s.lanes[key]) ?? EMPTY_LANE;
  useEffect(() => {
    void pellochLanes.open(place);
    // The place's fields make its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  if (lane.messages.length === 0 && !lane.busy && !lane.error) return null;
  return (
    <section
      data-component="GroupPelloch"
      aria-label="Your Pelloch"
      className="flex max-h-64 flex-col gap-1 overflow-y-auto border-t border-(--color-divider-subtle) px-3 py-2"
    >
      <h2 className="type-label-sm">Your Pelloch · Only you and your Pelloch</h2>
      {lane.hasOlder && (
        <button
          type="button"
          className="type-body-xs self-start underline"
          onClick={() => void pellochLanes.older(place)}
        >
          Show older
        </button>
      )}
      <ul className="flex flex-col gap-1">
        {lane.messages.map((m) => (
          <LaneMessageRow key={m.id} message={m} place={place} viewerName={viewerName} />
        ))}
      </ul>
      {lane.busy && (
        <p role="status" className="type-body-xs">
          Pelloch is replying…
        </p>
      )}
      {lane.error && (
        <p role="alert" className="type-body-xs">
          {lane.error}
        </p>
      )}
    </section>
  );
}
