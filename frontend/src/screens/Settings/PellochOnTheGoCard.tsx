/**
 * The Settings card that switches the desktop agent on and off. It is drawn only in the desktop
 * app; its switch shows what the shell last said about the agent, and a missing permission opens
 * the permissions dialog instead of switching on.
 */
import { useEffect, useState } from "react";
import { keyLabel, readAgentKeys } from "../../lib/agent/keys";
import { permissionsMissing, switchAgentOff, switchAgentOn } from "../../lib/agent/toggle";
import { isMacDesktop, listen } from "../../lib/core/bridge";
import { checkAgentStatus, checkMacosPermissions } from "../../lib/core/commands";
import { usesCommandKey } from "../../lib/core/platform-keys";
import { useSession } from "../../lib/session";
import { Switch } from "../../ui/fields/Switch";
import SurfaceCard from "../../ui/small/SurfaceCard";
import { Icon } from "../../ui/icons/Icon";
import { PermissionsModal } from "./PermissionsModal";

/** The card's entry in the Settings screen's search. */
export const PELLOCH_ON_THE_GO_SEARCH = {
  id: "pelloch-on-the-go",
  title: "Pelloch on the go",
  preview: "Account",
  keywords: "desktop menu bar",
} as const;

function description(): string {
  const mac = usesCommandKey();
  const summon = keyLabel(readAgentKeys().summon, mac ? "mac" : "other");
  // The circling hold is Command+Option; off a Mac the shell reads Command as Super.
  const hold = mac ? "⌘⌥" : "Super+Alt";
  const where = mac ? "the Mac" : "your desktop";
  return `Ask about whatever is on screen, anywhere on ${where}. Press ${summon} to summon, or hold ${hold} to circle what you mean.`;
}

function useAgentEnabled(supported: boolean) {
  const [enabled, setEnabled] = useState(false);
  useEffect(() => {
    if (!supported) return;
    let live = true;
    checkAgentStatus()
      .then((on) => live && setEnabled(on === true))
      .catch((error) => console.warn("[PellochOnTheGo] status check failed:", error));
    const unlisten = listen<{ enabled?: unknown }>("agent-status-changed", ({ payload }) => {
      if (live) setEnabled(payload?.enabled === true);
    }).catch(() => () => {});
    return () => {
      live = false;
      void unlisten.then((stop) => stop());
    };
  }, [supported]);
  return [enabled, setEnabled] as const;
}

export function PellochOnTheGoCard() {
  const supported = isMacDesktop();
  const session = useSession();
  const userId = session.status === "authenticated" ? (session.user?.id ?? null) : null;
  const [enabled, setEnabled] = useAgentEnabled(supported);
  const [busy, setBusy] = useState(false);
  const [requesting, setRequesting] = useState(false);
  if (!supported) return null;

  const toggle = async () => {
    if (!userId || busy) return;
    setBusy(true);
    try {
      if (enabled) {
        await switchAgentOff();
        setEnabled(false);
      } else if (permissionsMissing(await checkMacosPermissions())) {
        setRequesting(true);
      } else {
        await switchAgentOn(userId);
        setEnabled(true);
      }
    } catch (error) {
      console.warn("[PellochOnTheGo] toggle error:", error);
    } finally {
      setBusy(false);
    }
  };

  const enableAfterGrant = () => {
    setRequesting(false);
    if (!userId) return;
    switchAgentOn(userId)
      .then(() => setEnabled(true))
      .catch((error) => console.warn("[PellochOnTheGo] enable after grant failed:", error));
  };

  return (
    <div data-affordance-id="settings.pelloch-on-the-go.section" data-component="PellochOnTheGoCard">
      <SurfaceCard
        compact
        minHeight={0}
        collapsible
        defaultCollapsed
        title={
          <span className="inline-flex items-center gap-2">
            <Icon name="cursor" size={18} />
            Pelloch on the go
          </span>
        }
      >
        <Switch
          checked={enabled}
          disabled={busy}
          onChange={() => void toggle()}
          affordanceId="settings.pelloch-on-the-go.enabled"
          label="Summon Pelloch from any app"
          description={description()}
        />
      </SurfaceCard>
      {requesting && <PermissionsModal onDismiss={() => setRequesting(false)} onComplete={enableAfterGrant} />}
    </div>
  );
}
