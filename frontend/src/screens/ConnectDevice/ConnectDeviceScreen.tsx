/**
 * Approving a sync device: the command-line sync tool on another computer shows a sign-in code and
 * opens this page with it; the signed-in user checks the code and lets that computer connect. The
 * page never polls; the tool learns of the approval itself.
 */
import { useEffect, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { approveDevicePairing, loadDevicePairing } from "../../lib/integrations/client";
import type { DevicePairing } from "../../lib/integrations/records";
import { failureText } from "../../lib/integrations/texts";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { Button } from "../../ui/Button";
import { Notice } from "../../ui/Surfaces";
import { Skeleton } from "../../ui/Skeleton";

type View =
  | { step: "loading" }
  | { step: "invalid"; message: string }
  | { step: "found"; pairing: DevicePairing }
  | { step: "approved"; pairing: DevicePairing };

function ConnectDeviceScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const [params] = useSearchParams();
  const code = (params.get("code") ?? "").trim().toUpperCase();
  const [view, setView] = useState<View>(
    code
      ? { step: "loading" }
      : { step: "invalid", message: "This link has no sign-in code. Run orrivale-sync login again." },
  );
  const [busy, setBusy] = useState(false);
  const [approveError, setApproveError] = useState<string | null>(null);

  useEffect(() => {
    if (!code) return;
    let alive = true;
    loadDevicePairing(code).then(
      (pairing) => alive && setView({ step: "found", pairing }),
      (error: unknown) =>
        alive &&
        setView({
          step: "invalid",
          message: failureText(error, "That code has expired. Run orrivale-sync login again."),
        }),
    );
    return () => {
      alive = false;
    };
  }, [code]);

  const approve = async (pairing: DevicePairing) => {
    setBusy(true);
    setApproveError(null);
    try {
      await approveDevicePairing(code);
      setView({ step: "approved", pairing });
    } catch (error) {
      setApproveError(failureText(error, "That didn't work. Try again."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section
      data-component="ConnectDevice"
      data-screen="ConnectDevice"
      className="mx-auto flex max-w-lg flex-col gap-4 p-6"
    >
      {view.step === "loading" && <Skeleton className="h-32 w-full" />}
      {view.step === "invalid" && (
        <>
          <h1 className="type-heading-md">This sign-in code didn&apos;t work</h1>
          <p className="type-body-md">{view.message}</p>
          <div>
            <Button href="/">Go home</Button>
          </div>
        </>
      )}
      {view.step === "found" && (
        <>
          <h1 className="type-heading-md">Connect {view.pairing.name}?</h1>
          <p className="type-body-md">
            <strong>{view.pairing.name}</strong>
            {view.pairing.platform ? ` (${view.pairing.platform})` : ""} wants to copy coding sessions from the projects
            you allow on it. Likely secrets are removed on that machine before anything is sent. It can&apos;t use the
            rest of your account.
          </p>
          <div className="flex flex-col gap-1">
            <p className="type-label-sm">Check that its terminal shows this code</p>
            <p className="type-heading-sm font-mono tracking-widest" data-code>
              {code}
            </p>
          </div>
          {approveError && (
            <Notice tone="error" title="It didn't connect">
              {approveError}
            </Notice>
          )}
          <div className="flex flex-wrap gap-2">
            <Button loading={busy} disabled={busy} onClick={() => void approve(view.pairing)}>
              {busy ? "Connecting..." : `Connect ${view.pairing.name}`}
            </Button>
            <Button variant="secondary" href="/">
              Don&apos;t connect
            </Button>
          </div>
        </>
      )}
      {view.step === "approved" && (
        <>
          <h1 className="type-heading-md">{view.pairing.name} is connected</h1>
          <p className="type-body-md">
            Go back to its terminal. Allow a project there with orrivale-sync add &lt;dir&gt;, then run orrivale-sync
            install to keep it syncing.
          </p>
        </>
      )}
    </section>
  );
}

export default ConnectDeviceScreen;
