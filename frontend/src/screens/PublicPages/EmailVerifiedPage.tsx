import { useEffect, useState } from "react";
import { usePageChrome } from "../../lib/public-pages";
import "./public-pages.css";

export const CLOSE_COUNTDOWN_S = 10;
export const STILL_OPEN_MS = 400;

/** The tab an e-mail confirmation link opened: it says so and closes itself. */
export default function EmailVerifiedPage() {
  usePageChrome({ title: "Email verified | Orrivale", bodyClass: "email-verified" });
  // The confirmation's parameters never stay in the address (nor in the history).
  useState(() => {
    const { pathname } = window.location;
    window.history.replaceState(window.history.state, "", pathname);
    return null;
  });
  const [left, setLeft] = useState(CLOSE_COUNTDOWN_S);
  const [stillOpen, setStillOpen] = useState(false);

  // One ticking timer for the whole countdown, so every second is counted whatever the page's
  // rendering does in between.
  useEffect(() => {
    let n = CLOSE_COUNTDOWN_S;
    let after: ReturnType<typeof setTimeout> | undefined;
    const tick = setInterval(() => {
      n -= 1;
      setLeft(n);
      if (n > 0) return;
      clearInterval(tick);
      window.close();
      after = setTimeout(() => setStillOpen(true), STILL_OPEN_MS);
    }, 1_000);
    return () => {
      clearInterval(tick);
      clearTimeout(after);
    };
  }, []);

  return (
    <main data-component="EmailVerifiedPage" className="pub-page">
      <div className="pub-column text-center">
        <h1 className="pub-heading">Your email has been verified</h1>
        <p>You can safely close this tab - your signup is continuing in the window where you started.</p>
        <p className="pub-muted pub-countdown" aria-live="polite">
          {left > 0 ? (
            <>This tab will close itself in {left}s</>
          ) : stillOpen ? (
            "You can close it whenever you like."
          ) : (
            "Closing this tab…"
          )}
        </p>
      </div>
    </main>
  );
}
