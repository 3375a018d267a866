import "../styles/core.css";
import { StrictMode, Suspense, lazy, type ComponentType, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { installLateStaleBuildReload } from "../app/stale-build";
import { dispatchAddress, isAnalyticsFreePath, posterNumber } from "../app/dispatch";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { publicPages } from "../app/screens";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { afterBootDone } from "../lib/core/readiness";
import { startBootReads } from "../lib/session";
import { markClassicScrollbars } from "../lib/theme";
import { setAnalyticsGate, startAnalytics, trackEvent } from "../lib/telemetry/analytics";
import { startErrorReporting } from "../lib/telemetry/error-reporting";
import { startPixel } from "../lib/telemetry/pixel";
import { SilentBoundary } from "../ui/SilentBoundary";

const BOOT_WAIT_MS = 2_500;

function render(Tree: () => ReactNode) {
  const root = document.getElementById("root");
  if (!root) throw new Error("page root element is missing");
  createRoot(root).render(
    <StrictMode>
      <SilentBoundary name="page">
        <ErrorBoundary>
          <Tree />
        </ErrorBoundary>
      </SilentBoundary>
    </StrictMode>,
  );
}

// 1. Reporting, the late stale-build reload, analytics (not on three public paths), scrollbars.
startErrorReporting();
installLateStaleBuildReload();
if (!isAnalyticsFreePath(window.location.pathname)) startAnalytics();
markClassicScrollbars();

// 2. A programme poster's scan is counted, and its address tidied.
const poster = posterNumber(window.location.pathname);
if (poster !== null) {
  trackEvent("brevanto_poster_scan", { poster });
  const { search, hash } = window.location;
  window.history.replaceState(window.history.state, "", `/brevanto${search}${hash}`);
}

// 3. The desktop window always starts at the start screen.
resetDesktopRouteToHome();

// 4. The public pages, or the application. The rules name hosts, never ports.
const { hostname, pathname, search, hash } = window.location;
const decision = dispatchAddress({ host: hostname, pathname, search, hash });
if (decision.kind === "replace") {
  window.location.replace(decision.url);
} else if (decision.kind === "public") {
  if (decision.event) trackEvent(decision.event);
  if (decision.pixel) startPixel();
  const Page = publicPages[decision.page];
  render(() => (
    <BrowserRouter>
      <Suspense fallback={null}>
        <Page token={decision.token} />
      </Suspense>
    </BrowserRouter>
  ));
} else {
  setAnalyticsGate(afterBootDone(BOOT_WAIT_MS));
  startBootReads();
  const testbed = window.location.hash === "#testbed";
  // Rendered once its chunk is here: a tree that suspends at the root first shows the empty
  // fallback, and React then holds the reveal back for a while after that. A chunk that failed
  // is asked for once more by a lazy tree, whose failure reaches the error boundary.
  const load = (): Promise<{ default: ComponentType }> =>
    testbed ? import("../screens/testbed/FieldTestbed") : import("../app/App");
  const show = (Screen: ComponentType) =>
    render(() => (
      <BrowserRouter>
        <Suspense fallback={null}>
          <Screen />
        </Suspense>
      </BrowserRouter>
    ));
  load().then(
    ({ default: Screen }) => show(Screen),
    () => show(lazy(load)),
  );
}
