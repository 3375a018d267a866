import { Suspense, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useSession, SessionProvider } from "../lib/session";
import { useAppliedTheme, useTextureAttributes } from "../lib/theme";
import { useTelemetryIdentity } from "./useTelemetryIdentity";
import { ToastProvider } from "../ui/toast/Toast";
import { AppRoutes } from "./AppRoutes";
import { FirstScreenCurtain } from "./FirstScreenCurtain";
import { afterBootDone, BOOT_PENDING_ATTR } from "../lib/core/readiness";
import { storageGet } from "../lib/core/safe-storage";
import { USER_ID_KEY } from "../lib/keys/storage-keys";
import { IDLE_PRELOAD, initialScreen, screens } from "./screens";
import { decidePosterDoorFirst, SessionGate } from "./SessionGate";
import { UserListeners } from "./UserListeners";
import { AgentLaunchHook } from "./AgentLaunchHook";
import { ReturnListener } from "./ReturnListener";
import { whenIdle } from "../lib/shared/idle";

// The first screen's chunk starts as soon as this chunk has loaded, before the router runs: with
// no user known the gate will show the landing, so only its chunk starts; a returning user's
// address names the screen. Everything else waits until it is needed or the page is idle.
if (storageGet(USER_ID_KEY)) screens[initialScreen(window.location.pathname)].preload().catch(() => undefined);
else screens.Landing.preload().catch(() => undefined);

const firstScreenReady = () => screens[initialScreen(window.location.pathname)].preload().catch(() => undefined);

export const BOOT_WAIT_MS = 2_500;
export const IDLE_TIMEOUT_MS = 5_000;

/** After start-up, in an idle moment, fetches the most used screens. */
function useIdlePreload() {
  useEffect(() => {
    let cancelled = false;
    let cancel = () => {};
    void afterBootDone(BOOT_WAIT_MS).then(() => {
      if (cancelled) return;
      const run = () => {
        if (!cancelled) for (const name of IDLE_PRELOAD) screens[name].preload().catch(() => undefined);
      };
      cancel = whenIdle(run, { timeoutMs: IDLE_TIMEOUT_MS });
    });
    return () => {
      cancelled = true;
      cancel();
    };
  }, []);
}

/**
 * When the user on screen leaves (a sign-out, here or in another tab, or another user taking
 * over) the address goes back to the start, so the next account never opens on an address of
 * the previous one (its chat, its group).
 */
function useStartAddressWhenUserLeaves(userId: string | null) {
  const navigate = useNavigate();
  const before = useRef(userId);
  useEffect(() => {
    const previous = before.current;
    before.current = userId;
    if (previous !== null && previous !== userId && window.location.pathname !== "/") navigate("/", { replace: true });
  }, [userId, navigate]);
}

function Shell() {
  const session = useSession();
  useStartAddressWhenUserLeaves(session.user ? String(session.user.id) : null);
  const [doorFirst] = useState(() => decidePosterDoorFirst());
  useTelemetryIdentity(session);
  useIdlePreload();
  // The root names the session's state, for the shell's own checks and the desktop tests.
  return (
    <div
      data-component="App"
      data-status={session.status}
      data-user-id={session.user?.id ?? ""}
      data-user-name={session.user?.name ?? ""}
      className="min-h-screen text-(--color-text-primary)"
    >
      <UserListeners>
        <AgentLaunchHook />
        <ReturnListener />
        {/* A gate screen whose chunk is still loading holds the curtain up, as a screen's first
            data does, instead of leaving an empty page behind it. */}
        <Suspense fallback={<div className="fixed inset-0" aria-hidden {...{ [BOOT_PENDING_ATTR]: "" }} />}>
          <SessionGate doorFirst={doorFirst}>
            <AppRoutes />
          </SessionGate>
        </Suspense>
        {!doorFirst && <FirstScreenCurtain sessionKnown={session.status !== "loading"} />}
      </UserListeners>
    </div>
  );
}

/** The application: providers, the sign-in gate, the routes and the start-up curtain. */
export function App() {
  useAppliedTheme();
  useTextureAttributes();
  return (
    <ToastProvider>
      <SessionProvider firstScreenReady={firstScreenReady}>
        <Shell />
      </SessionProvider>
    </ToastProvider>
  );
}

export default App;
