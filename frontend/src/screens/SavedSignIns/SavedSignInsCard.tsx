/**
 * The Settings card "Saved sign-ins", shown only when the service runs the vault.
 */
import { useEffect, useState } from "react";
import { loadSignIns, type SignIns } from "../../lib/integrations/sign-ins";
import { Icon } from "../../ui/icons/Icon";
import SurfaceCard from "../../ui/small/SurfaceCard";
import { SavedSignInList } from "./SavedSignInList";

export function SavedSignInsCard() {
  const [state, setState] = useState<SignIns | null>(null);
  useEffect(() => {
    let live = true;
    loadSignIns()
      .then((answer) => live && setState(answer))
      .catch((error: unknown) =>
        console.warn("[SavedSignIns] load failed:", error instanceof Error ? error.message : error),
      );
    return () => {
      live = false;
    };
  }, []);
  if (!state?.available) return null;
  return (
    <div data-component="SavedSignInsCard" data-affordance-id="settings.saved-sign-ins.section">
      <SurfaceCard
        compact
        minHeight={0}
        title={
          <span className="inline-flex items-center gap-2">
            <Icon name="key" size={18} />
            Saved sign-ins
          </span>
        }
      >
        <SavedSignInList entries={state.entries} onChange={(entries) => setState({ ...state, entries })} />
      </SurfaceCard>
    </div>
  );
}
