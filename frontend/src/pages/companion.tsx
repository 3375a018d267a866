import "../styles/core.css";
import { companionReady } from "../lib/core/commands";
import { liftSessionTokenForIsland } from "../lib/session/native-token";
import { CompanionPage } from "../screens/Companion/CompanionPage";
import { mountPage } from "./mount";

// The shell closes a companion that does not say it runs; the token comes before the first goal.
void companionReady().catch(() => {});
void liftSessionTokenForIsland("CursorCompanion").finally(() => mountPage(<CompanionPage />));
