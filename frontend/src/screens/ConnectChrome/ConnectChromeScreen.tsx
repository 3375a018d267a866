/**
 * The page the browser extension opens to pair itself with the signed-in account. A link whose
 * nonce or extension id is not of the extension's making is refused before any request; a good
 * one connects at once, never twice at the same time.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { pairExtension, readPairingLink, type PairingOutcome } from "../../lib/integrations/chrome-pairing";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { Button } from "../../ui/Button";

function ConnectChromeScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const [params] = useSearchParams();
  const [link] = useState(() => readPairingLink(params));
  const [outcome, setOutcome] = useState<PairingOutcome | null>(null);
  const running = useRef(false);

  const connect = useCallback(async () => {
    if (!link || running.current) return;
    running.current = true;
    setOutcome(null);
    try {
      setOutcome(await pairExtension(link));
    } finally {
      running.current = false;
    }
  }, [link]);

  useEffect(() => void connect(), [connect]);

  let body;
  if (!link)
    body = (
      <>
        <h1 className="type-heading-md">This link is incomplete</h1>
        <p className="type-body-md">Start again from the Pelloch panel in Chrome.</p>
        <div>
          <Button href="/">Go home</Button>
        </div>
      </>
    );
  else if (!outcome)
    body = (
      <div role="status">
        <h1 className="type-heading-md">Connecting this browser…</h1>
        <p className="type-body-md">This tab closes by itself in a moment.</p>
      </div>
    );
  else if (outcome.ok)
    body = (
      <div role="status">
        <h1 className="type-heading-md">Connected.</h1>
        <p className="type-body-md">You can close this tab.</p>
      </div>
    );
  else
    body = (
      <>
        <h1 className="type-heading-md">This browser didn&apos;t connect</h1>
        <p className="type-body-md" data-outcome={outcome.kind}>
          {outcome.message}
        </p>
        <div>
          <Button onClick={() => void connect()}>Try again</Button>
        </div>
      </>
    );

  return (
    <section
      data-component="ConnectChrome"
      data-screen="ConnectChrome"
      className="mx-auto flex max-w-lg flex-col gap-4 p-6"
    >
      {body}
    </section>
  );
}

export default ConnectChromeScreen;
