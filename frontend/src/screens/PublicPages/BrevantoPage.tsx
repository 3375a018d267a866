import { useEffect, useState } from "react";
import { usePageChrome } from "../../lib/public-pages";
import { programmeLinks } from "./programme-links";
import "./public-pages.css";
import "./brevanto.css";

export const ARTBOARD = { width: 1440, height: 900 };

/** The artboard's scale for a window: 0.88 of the smaller fit. */
export const artboardScale = (width: number, height: number) =>
  0.88 * Math.min(width / ARTBOARD.width, height / ARTBOARD.height);

function useArtboardScale() {
  const [scale, setScale] = useState(() => artboardScale(window.innerWidth, window.innerHeight));
  useEffect(() => {
    const onResize = () => setScale(artboardScale(window.innerWidth, window.innerHeight));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return scale;
}

const FACTS = [
  { label: "Window", value: "Aug 10 - Aug 21", note: "Mon · Wed · Fri · 18:00–21:00" },
  { label: "Seats", value: "20 open", note: "Downtown Toronto" },
  { label: "Cohort", value: "002", note: "2026" },
];

export default function BrevantoPage() {
  usePageChrome({
    title: "Brevanto · Cohort 002 | Orrivale",
    bodyClass: "marketing-brevanto",
    rootClass: "marketing-brevanto",
  });
  const scale = useArtboardScale();
  const links = programmeLinks(window.location.hostname);
  return (
    <main data-component="BrevantoPage" className="brv-page">
      <div className="brv-stage" style={{ width: ARTBOARD.width * scale, height: ARTBOARD.height * scale }}>
        <div
          className="brv-artboard"
          data-scale={scale.toFixed(4)}
          style={{ width: ARTBOARD.width, height: ARTBOARD.height, transform: `scale(${scale})` }}
        >
          <nav className="brv-nav" aria-label="Brevanto">
            <a href={links.alumni}>Alumni</a>
          </nav>
          <h1 className="brv-title">BREVANTO</h1>
          <p className="brv-motto">Two weeks to build the thing you keep meaning to learn.</p>
          <video
            className="brv-video"
            src="/brevanto/montage.mp4"
            muted
            loop
            autoPlay
            playsInline
            aria-hidden
            ref={(v) => void v?.play().catch(() => undefined)}
          />
          <p className="brv-label">● Now building · Cohort 002</p>
          <dl className="brv-facts">
            {FACTS.map((f) => (
              <div key={f.label}>
                <dt>{f.label}</dt>
                <dd>
                  <strong>{f.value}</strong>
                  <span>{f.note}</span>
                </dd>
              </div>
            ))}
          </dl>
          <button
            type="button"
            className="brv-more"
            onClick={() => document.getElementById("what")?.scrollIntoView({ behavior: "smooth" })}
          >
            More
          </button>
        </div>
      </div>
      <section id="what" className="brv-what" aria-labelledby="brv-what-title">
        <h2 id="brv-what-title" className="type-heading-lg">
          What it is
        </h2>
        <p>
          Twenty people, three evenings a week, one learning path each. Pelloch helps you chart it; the cohort keeps you
          going.
        </p>
      </section>
    </main>
  );
}
