import type { CSSProperties } from "react";
import { UserLiveLinks } from "../events";
import { SessionProvider, useSession, type SessionStatus } from "../session";
import { useAppliedTheme, useTextureAttributes } from "../shared/theme";

/**
 * What the main window shows until the screens of the web shell arrive: the product's name, who
 * is signed in, and a plain note that the screens are not in this build, so the window is never
 * a blank page. It paints no background of its own: the page's (the theme boot script's colour
 * scheme, or the invite paper) shows through, and the text takes the scheme's colour.
 */
const frame: CSSProperties = {
  position: "fixed",
  inset: 0,
  overflow: "auto",
  margin: 0,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  gap: "0.5rem",
  padding: "2rem",
  boxSizing: "border-box",
  fontFamily: "system-ui, -apple-system, 'Segoe UI', sans-serif",
  color: "CanvasText",
  textAlign: "center",
};

const NOTE: Record<SessionStatus, string> = {
  loading: "Loading Orrivale…",
  unauthenticated: "Not signed in. The sign-in screens are not part of this build yet.",
  authenticated: "Signed in. The screens of the application are not part of this build yet.",
};

function SessionSummary() {
  const session = useSession();
  return (
    <>
      <p
        data-component="SessionSummary"
        data-status={session.status}
        data-user-id={session.user?.id ?? ""}
        style={{ margin: 0, fontSize: "1.125rem", fontWeight: 600 }}
      >
        {session.user?.name ?? ""}
      </p>
      <p data-component="SessionNote" style={{ margin: 0, opacity: 0.75 }}>
        {NOTE[session.status]}
      </p>
    </>
  );
}

/** The signed-in user's live links to the service (event stream, notices, activity). */
function SignedInLinks() {
  const session = useSession();
  const userId = session.status === "authenticated" ? (session.user?.id ?? null) : null;
  return <UserLiveLinks userId={userId} callbacks={{ onSessionRefresh: () => void session.refresh() }} />;
}

export function App() {
  useAppliedTheme();
  useTextureAttributes();
  return (
    <main data-component="App" style={frame}>
      <h1 style={{ margin: 0, fontSize: "2rem", fontWeight: 700, letterSpacing: "0.01em" }}>Orrivale</h1>
      <SessionProvider>
        <SessionSummary />
        <SignedInLinks />
      </SessionProvider>
    </main>
  );
}
