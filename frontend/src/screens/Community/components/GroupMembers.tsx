/**
 * The members view of a group (`?channel=members`): how many, and each member opening their
 * profile, marked "You" or with their role.
 */
import { Link } from "react-router-dom";
import { memberName, type Member } from "../../../lib/communities";
import { profileHref } from "../../../lib/profile/profile";

const ROLE_LABELS: Record<string, string> = { owner: "Owner", admin: "Admin", member: "Member" };

export function GroupMembers({ members, viewerId }: { members: readonly Member[]; viewerId: string | null }) {
  const active = members.filter((m) => m.status === "active" || m.status === undefined);
  return (
    <section
      data-component="GroupMembers"
      aria-labelledby="group-members-heading"
      className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-4"
    >
      <h2 id="group-members-heading" className="type-heading-xs">
        {active.length} members
      </h2>
      <ul className="flex flex-col divide-y divide-(--color-divider-subtle)">
        {active.map((m) => {
          const name = memberName(m);
          const handle = m.user?.username;
          return (
            <li key={m.user_id} data-user-id={m.user_id} className="flex items-center gap-2 py-2">
              <Link
                to={profileHref({ username: handle, id: m.user_id })}
                aria-label={`Open ${name}'s profile`}
                className="type-body-md min-w-0 flex-1 truncate underline-offset-2 hover:underline"
              >
                {name}
              </Link>
              <span className="type-label-sm text-(--color-text-secondary)">
                {m.user_id === viewerId ? "You" : (ROLE_LABELS[m.role ?? "member"] ?? m.role)}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
