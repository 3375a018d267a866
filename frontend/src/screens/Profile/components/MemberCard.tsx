/**
 * The member card: the profile as an issue of a printed series ("Vol. 1", "No. n"), coloured from
 * its goal line (or the name) unless a cover was drawn, with the portrait, location, goal line, the
 * stamps of the groups on it, and the foil of the stamps the member founded.
 */
import { serviceUrl } from "../../../lib/core/links";
import type { MemberProfile } from "../../../lib/people/member-profile";
import { shownStamps } from "../../../lib/people/member-card";

/** A small stable number from a text, for the card's hue and issue number. */
function textHash(text: string): number {
  let h = 2166136261;
  for (const ch of text) h = Math.imul(h ^ ch.codePointAt(0)!, 16777619);
  return h >>> 0;
}

export function MemberCard({
  member,
  founded,
  foilEdge,
}: {
  member: MemberProfile;
  /** The stamps of groups the member founded. */
  founded: readonly string[];
  /** A best streak of 30 days or more puts an edge on the foil. */
  foilEdge: boolean;
}) {
  const seed = member.orrivale || member.displayName;
  const hue = textHash(seed) % 360;
  const issue = (textHash(member.id ?? member.username ?? member.displayName) % 99) + 1;
  const stamps = shownStamps(member);
  // Only a web address of the service's is drawn; any other cover falls back to the colours.
  const art = member.cover ? serviceUrl(member.cover.artUrl, { media: true }) : null;
  const background = art
    ? { backgroundImage: `url("${art.replace(/["\\]/g, "")}")`, backgroundSize: "cover" }
    : { backgroundColor: `hsl(${hue} 45% 32%)` };
  return (
    <article
      data-component="MemberCard"
      aria-label={`${member.displayName}'s card`}
      className="flex flex-col gap-3 rounded-xl p-4 text-white shadow-md"
      style={background}
    >
      <div className="type-label-sm flex justify-between rounded bg-black/55 px-2 py-1">
        <span>Vol. 1</span>
        <span>No. {issue}</span>
      </div>
      <div className="flex items-center gap-3 rounded bg-black/55 p-2">
        {member.avatarUrl && (
          <img src={member.avatarUrl} alt="" className="size-14 shrink-0 rounded-full object-cover" />
        )}
        <div className="flex min-w-0 flex-col">
          <p className="type-heading-sm truncate">{member.displayName}</p>
          {member.location && <p className="type-body-xs">{member.location}</p>}
        </div>
      </div>
      {member.orrivale && <p className="type-body-md rounded bg-black/55 p-2">{member.orrivale}</p>}
      {stamps.length > 0 && (
        <ul aria-label="Groups on the card" className="flex flex-wrap gap-1">
          {stamps.map((stamp) => (
            <li key={stamp} data-stamp={stamp} className="type-label-sm rounded-full bg-black/55 px-2 py-0.5">
              {stamp}
            </li>
          ))}
        </ul>
      )}
      {founded.length > 0 && (
        <ul
          aria-label="Groups founded"
          data-foil-edge={foilEdge || undefined}
          className={`flex flex-wrap gap-1 rounded p-1 ${foilEdge ? "ring-2 ring-amber-300" : ""}`}
        >
          {founded.map((stamp) => (
            <li key={stamp} className="type-label-sm rounded-full bg-amber-900/80 px-2 py-0.5">
              {stamp}
            </li>
          ))}
        </ul>
      )}
    </article>
  );
}
