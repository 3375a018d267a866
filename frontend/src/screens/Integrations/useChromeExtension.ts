/**
 * The Chrome row's inputs: the feature flag, the extension's state on this page (kept current by
 * watching its two document attributes) and whether the account already has connected browsers.
 */
import { useEffect, useState } from "react";
import {
  chromeEnabled,
  effectiveExtensionState,
  extensionStateOf,
  loadBrowsers,
  readExtensionSignals,
  watchExtensionState,
  type ExtensionState,
} from "../../lib/integrations/chrome";

export interface ChromeExtension {
  enabled: boolean;
  state: ExtensionState;
}

export function useChromeExtension(): ChromeExtension {
  const [enabled, setEnabled] = useState(false);
  const [raw, setRaw] = useState<ExtensionState>(() => extensionStateOf(readExtensionSignals()));
  const [hasBrowsers, setHasBrowsers] = useState(false);

  useEffect(() => {
    let live = true;
    void chromeEnabled().then((on) => live && setEnabled(on));
    const stop = watchExtensionState(setRaw);
    return () => {
      live = false;
      stop();
    };
  }, []);

  // Only an unsupported browser needs the account's browsers to tell its state.
  useEffect(() => {
    if (!enabled || raw !== "unsupported") return;
    let live = true;
    loadBrowsers().then(
      (answer) => live && setHasBrowsers(answer.devices.length > 0),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [enabled, raw]);

  return { enabled, state: effectiveExtensionState(raw, hasBrowsers) };
}
