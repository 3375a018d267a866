import { installLateStaleBuildReload } from "../lib/app/stale-build";
import { mountPage } from "./mount";

installLateStaleBuildReload();
mountPage(<div data-component="App" />);
