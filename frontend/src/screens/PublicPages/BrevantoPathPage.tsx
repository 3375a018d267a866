import { useEffect, useState, type CSSProperties } from "react";
import {
  STEP_KIND_LABEL,
  totalLabel,
  usePageChrome,
  watchProgrammePath,
  type PathPhase,
  type PathView,
} from "../../lib/public-pages";
import { Book, BookMark } from "../../ui/covers/Book";
import { PathSaveForm } from "./components/PathSaveForm";
import { PathSubmitDialog } from "./components/PathSubmitDialog";
import { programmeLinks } from "./programme-links";
import "./public-pages.css";

const PHASE_BADGE: Record<PathPhase, string> = {
  intro: "Getting started…",
  shaping: "Shaping with Pelloch…",
  ready: "Path ready",
};
const STEP_DELAY_MS = 55;
const MAX_STEP_DELAYS = 8;

/** The applicant's path, live while they text with the assistant. */
export default function BrevantoPathPage({ token }: { token: string }) {
  usePageChrome({ title: "Your Brevanto path · Orrivale", bodyClass: "brpath-page" });
  const [view, setView] = useState<PathView>({ state: "loading" });
  const [submitting, setSubmitting] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  useEffect(() => watchProgrammePath(token, setView), [token]);

  if (view.state === "inactive")
    return (
      <main data-component="BrevantoPathPage" className="pub-page">
        <div className="pub-column">
          <h1 className="type-heading-lg">This path link isn't active.</h1>
          <p className="pub-muted">The link may have expired, or your path hasn't started yet.</p>
          <a className="pub-link" href={programmeLinks(window.location.hostname).home}>
            Go to Brevanto
          </a>
        </div>
      </main>
    );
  if (view.state !== "shown")
    return (
      <main data-component="BrevantoPathPage" className="pub-page" aria-busy={view.state === "loading"}>
        <div className="pub-column">
          {view.state === "unreachable" && <p role="status">Couldn't reach your path. Retrying…</p>}
        </div>
      </main>
    );

  const { path } = view;
  const total = totalLabel(path.steps.map((s) => s.time));
  const isSubmitted = path.submitted || submitted;
  return (
    <main data-component="BrevantoPathPage" className="pub-page" data-phase={path.phase}>
      <div className="pub-column">
        <p className="pub-chip self-start" data-component="PhaseBadge">
          {PHASE_BADGE[path.phase]}
        </p>
        <h1 className="sr-only">{path.goal || "Apply to Brevanto by building a learning path"}</h1>
        <Book title={path.goal || "Apply to Brevanto by building a learning path"} size="md" category="Brevanto" />
        {path.steps.length === 0 ? (
          <p className="pub-muted">Pelloch is getting to know you. Your path will build here, step by step.</p>
        ) : (
          <table className="pub-grid" data-component="PathSteps">
            <thead>
              <tr>
                <th scope="col">Kind</th>
                <th scope="col">Step</th>
                <th scope="col">Time</th>
              </tr>
            </thead>
            <tbody>
              {path.steps.map((step, i) => (
                <tr
                  key={`${i}:${step.title}`}
                  className="pub-step-row"
                  style={{ animationDelay: `${Math.min(i, MAX_STEP_DELAYS) * STEP_DELAY_MS}ms` } as CSSProperties}
                >
                  <td>{step.type ? STEP_KIND_LABEL[step.type] : ""}</td>
                  <td className="text-left">{step.title}</td>
                  <td>{step.time}</td>
                </tr>
              ))}
            </tbody>
            {total && (
              <tfoot>
                <tr>
                  <td colSpan={2} className="text-left">
                    Total
                  </td>
                  <td data-component="PathTotal">{total}</td>
                </tr>
              </tfoot>
            )}
          </table>
        )}
        {(path.headline || path.read || path.signals.length > 0) && (
          <section className="pub-section" aria-labelledby="path-read-title">
            <h2 id="path-read-title" className="type-heading-md flex items-center gap-2">
              <BookMark color="var(--color-icon-accent)" className="h-5 w-3" />
              Pelloch's read
            </h2>
            {path.headline && <p className="type-heading-sm">{path.headline}</p>}
            {path.read && <p>{path.read}</p>}
            {path.signals.length > 0 && (
              <ul className="pub-chips">
                {path.signals.map((s) => (
                  <li key={s} className="pub-chip">
                    {s}
                  </li>
                ))}
              </ul>
            )}
          </section>
        )}
        {isSubmitted ? (
          <p role="status" className="pub-success">
            Application submitted.
          </p>
        ) : (
          <div className="pub-section">
            <button
              type="button"
              className="pub-button"
              aria-label="Looks good - submit application"
              onClick={() => setSubmitting(true)}
            >
              Looks good
            </button>
            <p className="pub-muted">Want changes? Just text Pelloch.</p>
          </div>
        )}
        <PathSaveForm token={token} name={path.name} />
      </div>
      {submitting && (
        <PathSubmitDialog
          token={token}
          name={path.name}
          phone={path.phone}
          onClose={() => setSubmitting(false)}
          onSubmitted={() => {
            setSubmitting(false);
            setSubmitted(true);
          }}
        />
      )}
    </main>
  );
}
