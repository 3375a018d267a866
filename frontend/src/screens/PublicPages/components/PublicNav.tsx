import { programmeLinks } from "../programme-links";

/** The wordmark and the public pages' few links. */
export function PublicNav() {
  const links = programmeLinks(window.location.hostname);
  return (
    <nav className="pub-nav" aria-label="Orrivale">
      <a className="pub-wordmark" href="/">
        Orrivale
      </a>
      <span className="flex gap-4">
        <a href={links.home}>Brevanto</a>
        <a href="/careers">Careers</a>
      </span>
    </nav>
  );
}
