import { installLateStaleBuildReload } from "../lib/app/stale-build";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { mountPage } from "./mount";

installLateStaleBuildReload();
resetDesktopRouteToHome();
mountPage(<div data-component="App" />);
