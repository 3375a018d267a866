import { App } from "../lib/app/App";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { startBootReads } from "../lib/session";
import { mountPage } from "./mount";

resetDesktopRouteToHome();
startBootReads();
mountPage(<App />);
