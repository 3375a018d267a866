import { useCallback, useRef } from "react";
import { HIDDEN_FIELDS, readConnectQuery } from "../../lib/connect/connect-query";
import { CoverField } from "./CoverField";
import "../PublicPages/public-pages.css";
import "./connect.css";

/**
 * The page an outside assistant's connector sends the browser to: a consent form that posts the
 * decision straight to the service, or the sign-in link. Query values only ever reach the page as
 * attribute and text values (React sets them through the DOM), never as markup.
 */
export function ConnectPage() {
  const view = readConnectQuery(window.location.search);
  const text = useRef<HTMLDivElement>(null);
  const textBox = useCallback(() => {
    const rect = text.current?.getBoundingClientRect();
    return rect && rect.width > 0 ? { width: rect.width, height: rect.height } : undefined;
  }, []);
  return (
    <div data-component="ConnectPage" data-mode={view.mode} className="cn-page">
      <CoverField textBox={textBox} />
      <main className="cn-center" ref={text}>
        {view.mode === "consent" ? (
          <>
            <p className="cn-eyebrow">Orrivale</p>
            <h1 className="cn-title">Connect {view.client} to Orrivale.</h1>
            <p>
              {view.client} will save things to your Orrivale, read your learning context, and ask Orrivale to find
              people who can help you.
            </p>
            <p className="cn-muted">Keep your pursuits alive.</p>
            <form method="post" action={view.action} className="cn-actions">
              {HIDDEN_FIELDS.map((name) => (
                <input key={name} type="hidden" name={name} value={view.fields[name]} />
              ))}
              <button type="submit" name="decision" value="approve" className="pub-button">
                Connect {view.client}
              </button>
              <button type="submit" name="decision" value="deny" className="pub-button pub-button-quiet">
                Not now
              </button>
            </form>
          </>
        ) : (
          <>
            <h1 className="cn-title">What you're inspired by is a state you can access.</h1>
            <p>Launching Fall 2026 - until then, Orrivale can already connect you with people who can help.</p>
            <p className="cn-muted">Keep your pursuits alive.</p>
            <a className="pub-button" href={view.login}>
              Sign in with Google
            </a>
            <p className="cn-muted">Signing in approves the Claude connector.</p>
          </>
        )}
      </main>
      <footer className="cn-footer">
        <a href="/privacy.html">Privacy</a>
        <a href="/terms.html">Terms</a>
      </footer>
    </div>
  );
}
