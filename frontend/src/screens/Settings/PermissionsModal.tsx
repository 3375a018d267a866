/**
 * Walks the user through the two permissions the desktop agent needs: it asks for them, watches
 * them every 1.5 s, offers help when Screen Recording does not show up, and finishes with a
 * restart when something had to be granted (the permissions only hold after one) or at once when
 * nothing was missing.
 */
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { permissionsMissing } from "../../lib/agent/toggle";
import {
  checkMacosPermissions,
  openAccessibilitySettings,
  openScreenRecordingSettings,
  requestMacosPermissions,
  restartApp,
  revealAppBundle,
  type PermissionStatus,
} from "../../lib/core/commands";
import { storageRemove, storageSet } from "../../lib/core/safe-storage";
import { Button } from "../../ui/Button";
import { useOverlay } from "../../ui/overlays/overlay-stack";
import { AUTO_ENABLE_AFTER_RESTART_KEY } from "../../lib/keys/storage-keys";

const POLL_MS = 1_500;
const HELP_AFTER_MS = 8_000;

const logged = (label: string) => (error: unknown) => console.warn(label, error);

function PermissionRow({
  name,
  text,
  granted,
  affordanceId,
  onOpen,
}: {
  name: string;
  text: string;
  granted: boolean;
  affordanceId: string;
  onOpen: () => void;
}) {
  return (
    <li className="flex items-center gap-3 py-2" data-permission={name} data-granted={granted ? "1" : "0"}>
      <div className="flex-1">
        <p className="type-label-md">{name}</p>
        <p className="type-body-sm text-(--color-text-secondary)">{text}</p>
      </div>
      <span className="type-label-sm text-(--color-text-secondary)">{granted ? "Granted" : "Not granted"}</span>
      {!granted && (
        <Button size="sm" variant="secondary" affordanceId={affordanceId} onClick={onOpen}>
          Open Settings
        </Button>
      )}
    </li>
  );
}

export function PermissionsModal({ onDismiss, onComplete }: { onDismiss: () => void; onComplete: () => void }) {
  const dialog = useRef<HTMLDivElement>(null);
  const [status, setStatus] = useState<PermissionStatus | null>(null);
  const [helpShown, setHelpShown] = useState(false);
  const [restarting, setRestarting] = useState(false);
  // Whether something was missing when the dialog opened; unknown counts as missing.
  const [missingAtOpen, setMissingAtOpen] = useState(true);
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;
  const completed = useRef(false);
  useOverlay(true, onDismiss, dialog);

  const complete = () => {
    if (completed.current) return;
    completed.current = true;
    completeRef.current();
  };

  useEffect(() => {
    let live = true;
    let screenMissingSince: number | null = null;
    const take = (next: PermissionStatus) => {
      if (!live || completed.current) return;
      setStatus(next);
      if (!next.platform_supported) {
        completed.current = true;
        completeRef.current();
        return;
      }
      if (next.screen_recording) {
        screenMissingSince = null;
        setHelpShown(false);
      } else {
        screenMissingSince ??= Date.now();
        setHelpShown(Date.now() - screenMissingSince > HELP_AFTER_MS);
      }
    };
    void (async () => {
      try {
        const first = await checkMacosPermissions();
        if (!live) return;
        setMissingAtOpen(!first.accessibility || !first.screen_recording);
        take(first);
        if (permissionsMissing(first)) await requestMacosPermissions();
      } catch (error) {
        console.warn("[PermissionsModal] init error:", error);
      }
    })();
    const timer = setInterval(() => {
      checkMacosPermissions().then(take).catch(logged("[PermissionsModal] check failed:"));
    }, POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  const restart = () => {
    storageSet(AUTO_ENABLE_AFTER_RESTART_KEY, "1");
    setRestarting(true);
    restartApp().catch((error) => {
      console.warn("[PermissionsModal] restart failed:", error);
      // Left behind, the one-shot key would switch the agent on at some later start, even
      // after the user has switched it off.
      storageRemove(AUTO_ENABLE_AFTER_RESTART_KEY);
      setRestarting(false);
    });
  };

  const accessibility = !!status?.accessibility;
  const screenRecording = !!status?.screen_recording;
  let footer;
  if (!accessibility || !screenRecording) {
    footer = <p className="type-body-sm text-(--color-text-secondary)">Waiting for both permissions…</p>;
  } else if (missingAtOpen) {
    footer = (
      <Button affordanceId="agent-permissions-restart" disabled={restarting} onClick={restart}>
        {restarting ? "Restarting…" : "Restart Orrivale to finish"}
      </Button>
    );
  } else {
    footer = (
      <Button affordanceId="agent-permissions-continue" onClick={complete}>
        Continue
      </Button>
    );
  }

  return createPortal(
    <div
      data-component="PermissionsModal"
      className="fixed inset-0 z-50 flex items-center justify-center bg-(--color-scrim-40) p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss();
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label="Pelloch on the go permissions"
        data-affordance-id="agent-permissions-modal"
        tabIndex={-1}
        className="relative flex w-full max-w-lg flex-col gap-4 rounded-2xl bg-(--color-surface-floating) p-5 text-(--color-text-primary) shadow-xl outline-none"
      >
        <div className="flex items-start gap-3">
          <h2 className="type-heading-sm flex-1">Enable Pelloch on the go</h2>
          <button
            type="button"
            aria-label="Close"
            data-affordance-id="agent-permissions-close"
            data-affordance-action="click"
            className="rounded-full px-2 text-(--color-icon-secondary) hover:bg-(--color-scrim-5)"
            onClick={onDismiss}
          >
            ×
          </button>
        </div>
        <p className="type-body-sm">
          Pelloch needs two macOS permissions so it can read what you&apos;ve selected and see your screen. Grant both
          in System Settings - we&apos;ll detect the changes automatically.
        </p>
        <ul className="divide-y divide-(--color-divider-subtle)">
          <PermissionRow
            name="Accessibility"
            text="Lets Pelloch read text you've highlighted in any app."
            granted={accessibility}
            affordanceId="agent-perm-accessibility"
            onOpen={() => void openAccessibilitySettings().catch(logged("[PermissionsModal] open settings failed:"))}
          />
          <PermissionRow
            name="Screen Recording"
            text="Lets Pelloch see what's on screen when you ask a question."
            granted={screenRecording}
            affordanceId="agent-perm-screen-recording"
            onOpen={() => void openScreenRecordingSettings().catch(logged("[PermissionsModal] open settings failed:"))}
          />
        </ul>
        {helpShown && (
          <div data-component="PermissionsHelp" className="rounded-lg bg-(--color-scrim-5) p-3">
            <p className="type-body-sm">
              <strong>Not seeing &quot;Pelloch&quot; in Screen Recording?</strong> macOS sometimes suppresses the prompt
              for dev builds. Click the <strong>+</strong> button at the bottom-left of the Screen Recording list, then
              select the app:
            </p>
            <div className="mt-2 flex gap-2">
              <Button
                size="sm"
                variant="secondary"
                affordanceId="agent-perm-reveal-app"
                onClick={() => {
                  void revealAppBundle().catch(logged("[PermissionsModal] reveal failed:"));
                  void openScreenRecordingSettings().catch(logged("[PermissionsModal] open settings failed:"));
                }}
              >
                Show app in Finder
              </Button>
              <Button
                size="sm"
                variant="secondary"
                affordanceId="agent-perm-open-settings-again"
                onClick={() =>
                  void openScreenRecordingSettings().catch(logged("[PermissionsModal] open settings failed:"))
                }
              >
                Open Settings
              </Button>
            </div>
          </div>
        )}
        <div className="flex justify-end">{footer}</div>
      </div>
    </div>,
    document.body,
  );
}
