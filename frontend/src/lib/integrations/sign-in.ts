/**
 * Sign-ins with outside providers. The service answers an authorisation address; in a browser the
 * page goes there and the provider sends the browser back with a result in the query. In the
 * desktop shell the main window never leaves the application's origin: the address opens in the
 * system browser, and the page learns the outcome by reading the service again (on a poll and
 * when its window regains the focus). Only `https:` addresses (and loopback `http:` during
 * development) are followed.
 */
import { isDesktopShell } from "../core/bridge";
import { openOutside, serviceUrl } from "../core/links";

export type HandOff = "navigated" | "opened-outside";

export function handOffSignIn(authorizeUrl: string): HandOff {
  const url = serviceUrl(authorizeUrl);
  if (!url) throw new Error("The sign-in address isn't a secure web address.");
  if (isDesktopShell()) {
    openOutside(url);
    return "opened-outside";
  }
  window.location.assign(url);
  return "navigated";
}

/** The origin the provider sends the browser back to. */
export const frontendOrigin = () => window.location.origin;
