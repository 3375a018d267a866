import { SessionProvider, useSession } from "../session";

/** What the page shows of the session until the screens of the web shell arrive. */
function SessionSummary() {
  const session = useSession();
  return (
    <div data-component="SessionSummary" data-status={session.status} data-user-id={session.user?.id ?? ""}>
      {session.user?.name ?? ""}
    </div>
  );
}

export function App() {
  return (
    <div data-component="App">
      <SessionProvider>
        <SessionSummary />
      </SessionProvider>
    </div>
  );
}
