/**
 * Lines of a group room that are not messages: someone joined (with a wave back), and the invite
 * card of a room that holds only its maker.
 */
import { useState } from "react";
import { Avatar } from "../../../ui/avatars/Avatar";
import { copyText } from "../../../ui/markdown/copy";

export interface JoiningPerson {
  userId: string;
  name: string;
  avatarUrl?: string | null;
}

export interface RoomJoinLineProps {
  people: readonly JoiningPerson[];
  text: string;
  /** The time as shown ("10:42"). */
  time: string;
  waved: boolean;
  onWave(): void;
  /** Given for moderators only. */
  onDelete?: () => void;
}

export function RoomJoinLine({ people, text, time, waved, onWave, onDelete }: RoomJoinLineProps) {
  return (
    <div data-component="RoomJoinLine" className="type-label-sm my-2 flex items-center gap-2">
      <span className="flex -space-x-2">
        {people.slice(0, 3).map((person) => (
          <Avatar key={person.userId} name={person.name} src={person.avatarUrl} userId={person.userId} size="xs" />
        ))}
      </span>
      <span className="min-w-0 flex-1 truncate">{text}</span>
      <time className="opacity-60">{time}</time>
      <button
        type="button"
        disabled={waved}
        onClick={onWave}
        data-affordance-id="room.join-line.wave"
        data-affordance-action="click"
        className="rounded-full border px-2 py-0.5 disabled:opacity-60"
      >
        {waved ? "Waved" : "👋 Wave"}
      </button>
      {onDelete && (
        <button
          type="button"
          aria-label="Delete this line"
          onClick={onDelete}
          data-affordance-id="room.join-line.delete"
          data-affordance-action="click"
          className="px-1 opacity-60"
        >
          ×
        </button>
      )}
    </div>
  );
}

export const INVITE_INTRO = "It's just you so far. Send the link to the people you want in here.";

/** The card of a room with nobody else in it: makes an invite link and copies it. */
export function RoomInviteCard({ makeLink, error }: { makeLink(): Promise<string>; error?: string | null }) {
  const [state, setState] = useState<"idle" | "making" | "copied">("idle");
  const [failure, setFailure] = useState<string | null>(null);
  const copy = async () => {
    if (state === "making") return;
    setState("making");
    setFailure(null);
    try {
      const link = await makeLink();
      if (!(await copyText(link))) throw new Error("Couldn't copy the link.");
      setState("copied");
    } catch (err) {
      setFailure(err instanceof Error && err.message ? err.message : "Couldn't make the link.");
      setState("idle");
    }
  };
  const problem = failure ?? error ?? null;
  return (
    <div data-component="RoomInviteCard" className="my-4 rounded-xl border p-4">
      <p role={problem ? "alert" : undefined} className="type-body-md mb-3">
        {problem ?? INVITE_INTRO}
      </p>
      <button
        type="button"
        onClick={() => void copy()}
        disabled={state === "making"}
        data-affordance-id="room.invite.copy"
        data-affordance-action="click"
        className="rounded-full border px-3 py-1"
      >
        {state === "making" ? "Making link…" : state === "copied" ? "Link copied" : "Copy invite link"}
      </button>
    </div>
  );
}
