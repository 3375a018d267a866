import "../styles/core.css";
import { App } from "../lib/app/App";
import { resetDesktopRouteToHome } from "../lib/core/links";
import { startBootReads } from "../lib/session";
import { markClassicScrollbars } from "../lib/shared/theme";
import { mountPage } from "./mount";

markClassicScrollbars();
resetDesktopRouteToHome();
startBootReads();
mountPage(<App />);
