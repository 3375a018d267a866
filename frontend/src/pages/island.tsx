import "../styles/core.css";
import { liftSessionTokenForIsland } from "../lib/session/native-token";
import { IslandPage } from "../screens/Island/IslandPage";
import { mountPage } from "./mount";

// The token comes first: the page's first service call must already carry it.
void liftSessionTokenForIsland().finally(() => mountPage(<IslandPage />));
