import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { apiJson } from "../../../../lib/core/api";
import { Avatar } from "../../../../ui/avatars/Avatar";
import { Button } from "../../../../ui/Button";
import { CardFrame } from "./CardFrame";
import type { Person } from "../parts";

/** A person's public profile page: by user name when known, else by id. */
export function profilePath(person: { username?: string; user_id?: string; id?: string }): string {
  if (person.username) return `/profile/@${encodeURIComponent(person.username)}`;
  return `/profile/${encodeURIComponent(person.user_id ?? person.id ?? "")}`;
}

/** Opens (or creates) the direct message with a user; answers its id. */
export async function openDirectMessage(userId: string): Promise<string | null> {
  const answer = await apiJson<{ id?: unknown }>("/api/dms/conversations", {
    method: "POST",
    json: { recipient_id: userId },
    redirectOn401: false,
  });
  return typeof answer?.id === "string" && answer.id ? answer.id : null;
}

/** Someone Pelloch found for the user, with a way to write to them and to their profile. */
export function PeopleCard({ person }: { person: Person }) {
  const navigate = useNavigate();
  const [opening, setOpening] = useState(false);
  const name = person.display_name ?? person.username ?? "Learner";
  const message = async () => {
    setOpening(true);
    try {
      const id = await openDirectMessage(person.user_id);
      if (id) {
        void navigate(`/chat/dm/${encodeURIComponent(id)}`);
        return;
      }
    } catch (error) {
      console.warn("[PellochPeopleCard] could not open the conversation:", error);
    }
    setOpening(false);
  };
  return (
    <CardFrame component="PellochPeopleCard" data-user-id={person.user_id}>
      <div className="flex items-center gap-2">
        <Avatar name={name} src={person.avatar_url} size="md" />
        <div>
          <p className="font-semibold">{name}</p>
          {person.username && <p className="type-label-sm opacity-70">@{person.username}</p>}
        </div>
      </div>
      {person.bio && <p>{person.bio}</p>}
      {person.learning_now && <p className="type-label-sm">Learning now: {person.learning_now}</p>}
      {person.reason && <p className="italic">{person.reason}</p>}
      {person.fields.length > 0 && (
        <ul className="flex flex-wrap gap-1">
          {person.fields.map((field) => (
            <li key={field} className="rounded-full border px-2 text-xs">
              {field}
            </li>
          ))}
        </ul>
      )}
      <div className="flex gap-2">
        <Button size="sm" affordanceId="pelloch.people.message" disabled={opening} onClick={() => void message()}>
          {opening ? "Opening…" : "Message"}
        </Button>
        <Button size="sm" variant="secondary" affordanceId="pelloch.people.profile" href={profilePath(person)}>
          View profile
        </Button>
      </div>
    </CardFrame>
  );
}
