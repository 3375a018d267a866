import "../styles/core.css";
import { lazy, Suspense } from "react";
import { App } from "../lib/app/App";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { startBootReads } from "../lib/session";
import { markClassicScrollbars } from "../lib/shared/theme";
import { mountPage } from "./mount";

const FieldTestbed = lazy(() => import("../screens/testbed/FieldTestbed"));

markClassicScrollbars();
if (window.location.hash === "#testbed") {
  // The designers' testbed: no service, no native command, no state beyond the page.
  mountPage(
    <Suspense fallback={null}>
      <FieldTestbed />
    </Suspense>,
  );
} else {
  resetDesktopRouteToHome();
  startBootReads();
  mountPage(<App />);
}
