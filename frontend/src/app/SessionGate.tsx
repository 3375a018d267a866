import { useEffect, useState, type ReactNode } from "react";
import { storageGet } from "../lib/core/safe-storage";
import { USER_ID_KEY } from "../lib/keys/storage-keys";
import { useSession } from "../lib/session";
import { inviteCodeOf } from "../lib/session/invite";
import { AccountActivation } from "./AccountActivation";
import { useIntroPending } from "../lib/session/intro-pending";
import { screens } from "./screens";
import { codePreviewOnce } from "../lib/communities";

const isOAuthReturn = (loc: { search: string; hash: string }) => {
  const params = new URLSearchParams(loc.search);
  const fragment = new URLSearchParams(loc.hash.replace(/^#/, ""));
  return params.get("auth") === "success" || params.has("user_id") || fragment.has("access_token");
};

let doorShown = false;

/** Whether the poster door comes before everything: an invite address, no known user, no sign-in return. */
export function decidePosterDoorFirst(loc: Location = window.location): boolean {
  return !!inviteCodeOf(loc) && !storageGet(USER_ID_KEY) && !isOAuthReturn(loc);
}

/**
 * In front of the whole application: nothing while the session loads (the curtain covers it),
 * the poster door or the landing for a stranger, the activation card for an account without
 * access, else the application.
 */
export function SessionGate({ children, doorFirst }: { children: ReactNode; doorFirst: boolean }) {
  const session = useSession();
  const introPending = useIntroPending();
  const [invite] = useState(() => inviteCodeOf(window.location));

  useEffect(() => {
    if (!invite) return;
    screens.PosterLanding.preload().catch(() => undefined);
    // The code's group is asked for while the page boots, for a visitor who is not signed in.
    if (!storageGet(USER_ID_KEY)) codePreviewOnce(invite).catch(() => undefined);
  }, [invite]);

  if (session.status === "loading" && !doorFirst) return null;
  if (!session.user && (invite || doorShown)) {
    doorShown = true;
    return <screens.PosterLanding />;
  }
  if (!session.user || introPending) return <screens.Landing />;
  if (!session.hasAppAccess) return <AccountActivation />;
  return <>{children}</>;
}
