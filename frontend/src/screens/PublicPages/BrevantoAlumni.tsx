import { useState } from "react";
import { usePageChrome } from "../../lib/public-pages";
import { Modal } from "../../ui/overlays/Modal";
import { ALUMNI, type Alumnus } from "./alumni";
import { programmeLinks } from "./programme-links";
import "./public-pages.css";
import "./brevanto.css";

export default function BrevantoAlumni() {
  usePageChrome({
    title: "Alumni | Brevanto by Orrivale",
    bodyClass: "marketing-brevanto",
    rootClass: "marketing-brevanto",
  });
  const [open, setOpen] = useState<Alumnus | null>(null);
  const links = programmeLinks(window.location.hostname);
  return (
    <main data-component="BrevantoAlumni" className="pub-page brv-page">
      <div className="pub-column">
        <nav className="pub-nav" aria-label="Brevanto">
          <a className="pub-wordmark" href={links.home}>
            BREVANTO
          </a>
        </nav>
        <h1 className="pub-heading">Meet the alumni</h1>
        <ul className="pub-cards">
          {ALUMNI.map((a) => (
            <li key={a.id}>
              <button type="button" className="pub-card" data-alumnus={a.id} onClick={() => setOpen(a)}>
                <h2 className="type-heading-sm">{a.name}</h2>
                <p className="pub-muted">{a.field}</p>
                <p>{a.setOut}</p>
              </button>
            </li>
          ))}
        </ul>
      </div>
      <Modal
        open={open !== null}
        onClose={() => setOpen(null)}
        id="alumni-story"
        title={open?.name}
        closeLabel="Close alumni story"
      >
        {open && (
          <div className="pub-section">
            <p className="pub-muted">{open.field}</p>
            <p>
              <strong>Set out to: </strong>
              {open.setOut}
            </p>
            <p>
              <strong>What took shape: </strong>
              {open.made}
            </p>
            <p>{open.story}</p>
          </div>
        )}
      </Modal>
    </main>
  );
}
