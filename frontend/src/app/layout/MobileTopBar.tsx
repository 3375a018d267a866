/**
 * The phone top bar: the signed-in user's avatar, which opens their profile, beside the page's own
 * content (a title, a search field, actions).
 */
import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { accountDisplayName } from "../../lib/layout/account";
import { useSession } from "../../lib/session";
import { Avatar } from "../../ui/avatars/Avatar";

const text = (value: unknown) => (typeof value === "string" && value ? value : null);

export function MobileTopBar({ children }: { children?: ReactNode }) {
  const session = useSession();
  const user = session.status === "authenticated" ? session.user : null;
  const profile = session.status === "authenticated" ? session.profile : null;
  const picture = text(profile?.avatar_url) ?? text(user?.avatar_url);
  return (
    <header data-component="MobileTopBar" className="flex h-14 items-center gap-3 px-3">
      <Link
        to="/profile"
        aria-label="Open your profile"
        data-affordance-id="mobile-top-bar-profile"
        data-affordance-action="click"
        className="shrink-0 rounded-full"
      >
        <Avatar name={user ? accountDisplayName(user, profile) : null} src={picture} userId={user?.id} size="sm" />
      </Link>
      <div className="flex min-w-0 flex-1 items-center gap-2">{children}</div>
    </header>
  );
}
