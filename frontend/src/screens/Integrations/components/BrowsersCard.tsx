/**
 * The browsers connected to the account, the sites the assistant may always use there and what it
 * did recently. Disconnecting a browser or removing a site changes the list only once the service
 * agreed.
 */
import { useEffect, useState } from "react";
import {
  ACCESS_TEXT,
  actionLine,
  browsersValue,
  deviceSeenText,
  disconnectBrowser,
  hostOf,
  loadBrowsers,
  removeSiteGrant,
  type BrowsersState,
} from "../../../lib/integrations/chrome";
import { Button } from "../../../ui/Button";
import { relativeTime } from "../../../ui/dates/relative-time";
import { Notice } from "../../../ui/Surfaces";

const LOAD_FAILED = "Couldn't load this. Try again in a moment.";
const DISCONNECT_FAILED = "Couldn't disconnect that browser. Try again in a moment.";
const REMOVE_FAILED = "Couldn't remove that site. Try again in a moment.";

export function BrowsersCard() {
  const [state, setState] = useState<BrowsersState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    loadBrowsers().then(
      (answer) => live && setState(answer),
      () => live && setError(LOAD_FAILED),
    );
    return () => {
      live = false;
    };
  }, []);

  const act = async (
    key: string,
    call: () => Promise<void>,
    apply: (s: BrowsersState) => BrowsersState,
    failure: string,
  ) => {
    setBusy(key);
    setError(null);
    try {
      await call();
      setState((s) => (s ? apply(s) : s));
    } catch {
      setError(failure);
    } finally {
      setBusy(null);
    }
  };

  const heading = "type-label-md mt-3";
  return (
    <section data-component="BrowsersCard" aria-labelledby="browsers-card-title" className="flex flex-col gap-2">
      <div className="flex items-baseline justify-between gap-2">
        <h3 id="browsers-card-title" className="type-heading-xs">
          Browsers
        </h3>
        {state && <span className="type-body-sm text-(--color-text-secondary)">{browsersValue(state.devices)}</span>}
      </div>
      {error && <Notice tone="error">{error}</Notice>}
      {state && (
        <>
          {state.devices.length === 0 ? (
            <p className="type-body-sm text-(--color-text-secondary)">
              Add Pelloch to Chrome, then connect it from its panel.
            </p>
          ) : (
            <ul className="flex flex-col gap-2">
              {state.devices.map((device) => (
                <li key={device.id} data-browser={device.id} className="flex items-center gap-3">
                  <span className="min-w-0 flex-1">
                    <span className="type-body-md block truncate">{device.name}</span>
                    <span className="type-body-sm text-(--color-text-secondary)">
                      {deviceSeenText(device, (iso) => relativeTime(iso))}
                    </span>
                  </span>
                  <Button
                    size="sm"
                    variant="secondary"
                    disabled={busy !== null}
                    onClick={() =>
                      void act(
                        `device:${device.id}`,
                        () => disconnectBrowser(device.id),
                        (s) => ({ ...s, devices: s.devices.filter((d) => d.id !== device.id) }),
                        DISCONNECT_FAILED,
                      )
                    }
                  >
                    Disconnect
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <h4 className={heading}>Sites Pelloch may always use</h4>
          {state.grants.length === 0 ? (
            <p className="type-body-sm text-(--color-text-secondary)">
              None yet. Answer &quot;Always&quot; when he asks about a site, and it shows here.
            </p>
          ) : (
            <ul className="flex flex-col gap-2">
              {state.grants.map((grant) => (
                <li key={grant.id} data-grant={grant.id} className="flex items-center gap-3">
                  <span className="type-body-md min-w-0 flex-1 truncate">{hostOf(grant.origin)}</span>
                  <span className="type-body-sm text-(--color-text-secondary)">{ACCESS_TEXT[grant.access]}</span>
                  <Button
                    size="sm"
                    variant="ghost"
                    disabled={busy !== null}
                    aria-label={`Remove ${hostOf(grant.origin)}`}
                    onClick={() =>
                      void act(
                        `grant:${grant.id}`,
                        () => removeSiteGrant(grant.id),
                        (s) => ({ ...s, grants: s.grants.filter((g) => g.id !== grant.id) }),
                        REMOVE_FAILED,
                      )
                    }
                  >
                    Remove
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <h4 className={heading}>What he did recently</h4>
          {state.actions.length === 0 ? (
            <p className="type-body-sm text-(--color-text-secondary)">Nothing yet.</p>
          ) : (
            <ul className="flex flex-col gap-1">
              {state.actions.map((action) => (
                <li key={action.id} className="type-body-sm">
                  {actionLine(action)}
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
