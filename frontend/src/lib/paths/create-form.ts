/**
 * The source links of the create page: only web addresses, each listed once, and how a listed
 * link is shown.
 */

const WEB_ADDRESS = /^https?:\/\//i;

/** The list with the typed link added, or null when it is not a web address or already listed. */
export function addSourceLink(links: readonly string[], typed: string): string[] | null {
  const link = typed.trim();
  if (!WEB_ADDRESS.test(link) || links.includes(link)) return null;
  return [...links, link];
}

/** The link's host and the first 24 characters of its path. */
export function sourceLinkLabel(link: string): string {
  try {
    const url = new URL(link);
    const path = url.pathname === "/" ? "" : url.pathname.slice(0, 24);
    return `${url.host}${path}`;
  } catch {
    return link.slice(0, 48);
  }
}
