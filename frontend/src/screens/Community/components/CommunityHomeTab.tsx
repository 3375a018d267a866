/**
 * The group's home tab: its library as a card that opens the bookshelf, and its top members by
 * XP from the leaderboard the group screen loaded, the viewer marked or told they are not on it.
 */
import { useState } from "react";
import { Link } from "react-router-dom";
import type { Leaderboard, Member } from "../../../lib/communities";
import { encodePathSegment } from "../../../lib/core/api-path";

const TOP = 5;

export function CommunityHomeTab({
  communityId,
  leaderboard,
  members,
  viewerId,
}: {
  communityId: string;
  leaderboard: Leaderboard | null;
  members: readonly Member[];
  viewerId: string | null;
}) {
  const [all, setAll] = useState(false);
  const rows = leaderboard?.by_xp ?? [];
  const nameOf = (row: Leaderboard["by_xp"][number]) => {
    const user = (row.user ?? members.find((m) => m.user_id === row.user_id)?.user) as
      { display_name?: string | null; username?: string | null } | undefined;
    return user?.display_name || user?.username || "Someone";
  };
  const shown = all ? rows : rows.slice(0, TOP);
  return (
    <div data-component="CommunityHomeTab" className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4">
      <h2 className="type-heading-sm">Library &amp; leaderboard</h2>
      <section aria-labelledby={`home-library-${communityId}`} className="flex flex-col gap-1">
        <h3 id={`home-library-${communityId}`} className="type-heading-xs">
          Group library
        </h3>
        <Link to={`/social/${encodePathSegment(communityId)}?channel=bookshelf`} className="type-body-sm underline">
          Open the bookshelf
        </Link>
      </section>
      <section aria-labelledby={`home-top-${communityId}`} className="flex flex-col gap-1">
        <h3 id={`home-top-${communityId}`} className="type-heading-xs">
          Top members
        </h3>
        <p className="type-body-sm text-(--color-text-secondary)">Members ranked by XP</p>
        {leaderboard === null ? (
          <p className="type-body-sm">Loading the board</p>
        ) : (
          <ol className="flex flex-col gap-0.5">
            {shown.map((row, i) => (
              <li
                key={row.user_id}
                data-user-id={row.user_id}
                aria-current={row.user_id === viewerId ? "true" : undefined}
                className="type-body-sm flex justify-between gap-2 rounded px-1 aria-[current=true]:bg-(--color-background-secondary)"
              >
                <span>
                  {i + 1}. {nameOf(row)}
                  {row.user_id === viewerId ? " (you)" : ""}
                </span>
                <span>{row.xp ?? 0} XP</span>
              </li>
            ))}
          </ol>
        )}
        <p className="type-body-xs text-(--color-text-secondary)">
          Ranked by total all-time XP earned across Orrivale.
        </p>
        {leaderboard && leaderboard.xp_rank === null && <p className="type-body-sm">You&apos;re not on this board.</p>}
        {!all && rows.length > TOP && (
          <button type="button" className="type-body-sm self-start underline" onClick={() => setAll(true)}>
            Open full leaderboard
          </button>
        )}
      </section>
    </div>
  );
}
