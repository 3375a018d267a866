import { App } from "../lib/app/App";
import { installLateStaleBuildReload } from "../lib/app/stale-build";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { startBootReads } from "../lib/session";
import { mountPage } from "./mount";

installLateStaleBuildReload();
resetDesktopRouteToHome();
startBootReads();
mountPage(<App />);
