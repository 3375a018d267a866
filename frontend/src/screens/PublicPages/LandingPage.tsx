import { useState, type FormEvent } from "react";
import { postPublicForm, usePageChrome } from "../../lib/public-pages";
import { Book } from "../../ui/covers/Book";
import { PublicNav } from "./components/PublicNav";
import "./public-pages.css";

const COVERS = [
  { title: "The Patient Loom", category: "Craft" },
  { title: "Tides of Small Numbers", category: "Mathematics" },
  { title: "A Field Guide to Rivers", category: "Nature" },
  { title: "Letters from the Forge", category: "Making" },
  { title: "Night Sky, Slowly", category: "Astronomy" },
];

const queryValue = (name: string) => new URLSearchParams(window.location.search).get(name);

/** The waitlist landing of the marketing host. */
export default function LandingPage() {
  usePageChrome({ bodyClass: "marketing-landing" });
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [failed, setFailed] = useState(false);
  const [added, setAdded] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    setSending(true);
    setFailed(false);
    const trimmed = email.trim();
    const answer = await postPublicForm("/api/waitlist", {
      email: trimmed,
      source: "landing",
      referrer: document.referrer || null,
      utm_source: queryValue("utm_source"),
      utm_medium: queryValue("utm_medium"),
      utm_campaign: queryValue("utm_campaign"),
    });
    setSending(false);
    if (answer.kind === "answered" && answer.ok) setAdded(trimmed);
    else setFailed(true);
  };

  return (
    <main data-component="LandingPage" className="pub-page">
      <div className="pub-column">
        <PublicNav />
        <p className="pub-eyebrow">Orrivale</p>
        <h1 className="pub-heading">
          A new way to <em>learn</em>.
        </h1>
        <p className="pub-muted">New reach for the curious. Coming soon.</p>
        {added !== null ? (
          <div role="status">
            <p className="pub-success">Email noted. Curiosity looks good on you.</p>
            <p>{added} added to the waitlist</p>
          </div>
        ) : (
          <form className="pub-form" onSubmit={(e) => void submit(e)}>
            <label className="pub-field">
              <span className="sr-only">Your email</span>
              <input
                type="email"
                required
                placeholder="Your email"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <button className="pub-button" type="submit" disabled={sending}>
              Join waitlist
            </button>
            {failed && (
              <p role="alert" className="pub-error">
                That did not go through. Try again.
              </p>
            )}
          </form>
        )}
        <div className="pub-books" aria-hidden>
          {COVERS.map((c, i) => (
            <Book key={c.title} title={c.title} category={c.category} imprint={i} size="sm" />
          ))}
        </div>
      </div>
    </main>
  );
}
