/**
 * The panel of the "Pelloch in Chrome" row: what to do next for the extension's state on this
 * page, and the account's browsers once connected.
 */
import { useState } from "react";
import { connectThisChrome, EXTENSION_STORE_URL, type ExtensionState } from "../../../lib/integrations/chrome";
import { openOutside } from "../../../lib/core/links";
import { Button } from "../../../ui/Button";
import { BrowsersCard } from "./BrowsersCard";

type Connecting = "idle" | "busy" | "failed" | "finish-in-toolbar";

export function ChromeExtensionCard({ state }: { state: ExtensionState }) {
  const [connecting, setConnecting] = useState<Connecting>("idle");
  const [addedToStore, setAddedToStore] = useState(false);
  const line = "type-body-sm text-(--color-text-secondary)";

  const connect = async () => {
    setConnecting("busy");
    const result = await connectThisChrome();
    setConnecting(!result.ok ? "failed" : result.opened ? "idle" : "finish-in-toolbar");
  };

  return (
    <div data-component="ChromeExtensionCard" data-state={state} className="flex flex-col gap-3">
      {state === "connected" && (
        <>
          <p className={line}>Ask me in any chat to open, show or do something in Chrome.</p>
          <BrowsersCard />
        </>
      )}
      {state === "installed" && (
        <>
          <p className={line}>Connect this Chrome to your account to finish.</p>
          <Button className="self-start" disabled={connecting === "busy"} onClick={() => void connect()}>
            {connecting === "busy" ? "Connecting…" : "Connect"}
          </Button>
          {connecting === "finish-in-toolbar" && (
            <p className={line}>Click the Orrivale icon in Chrome&apos;s toolbar to finish.</p>
          )}
          {connecting === "failed" && (
            <p role="alert" className="type-body-sm text-(--color-state-error-default)">
              I couldn&apos;t connect this Chrome. Try again in a moment.
            </p>
          )}
        </>
      )}
      {state === "unsupported" && (
        <>
          <p className={line}>I work in Google Chrome. Open Orrivale in Chrome to add me there.</p>
          <Button className="self-start" variant="secondary" onClick={() => openOutside(EXTENSION_STORE_URL)}>
            Open the Chrome Web Store
          </Button>
        </>
      )}
      {state === "missing" && (
        <>
          <p className={line}>
            Add me to Chrome and I can open pages, point things out and get things done for you there.
          </p>
          <Button
            className="self-start"
            onClick={() => {
              openOutside(EXTENSION_STORE_URL);
              setAddedToStore(true);
            }}
          >
            Add to Chrome
          </Button>
          {addedToStore && <p className={line}>Add it in the Chrome Web Store tab. I&apos;ll bring you back here.</p>}
        </>
      )}
    </div>
  );
}
