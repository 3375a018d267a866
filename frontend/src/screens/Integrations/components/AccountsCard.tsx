import { useCallback, useEffect, useState } from "react";
import { disconnectX, loadAccounts, startXConnect } from "../../../lib/integrations/client";
import type { LinkedAccount } from "../../../lib/integrations/records";
import { frontendOrigin, handOffSignIn } from "../../../lib/integrations/sign-in";
import { Button } from "../../../ui/Button";
import { Notice } from "../../../ui/Surfaces";
import { Skeleton } from "../../../ui/Skeleton";
import { useOutsideSignInWatch } from "./useOutsideSignInWatch";

/** The X account whose saved posts become bookmarks. */
export function AccountsCard({ returnStatus }: { returnStatus: string | null }) {
  const [account, setAccount] = useState<LinkedAccount | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [waiting, setWaiting] = useState(false);

  const reload = useCallback(async () => {
    try {
      const accounts = await loadAccounts();
      const x = accounts.find((a) => a.provider === "x") ?? null;
      setAccount(x);
      setError(null);
      if (x?.status === "connected") setWaiting(false);
    } catch {
      setError("Could not load your connections.");
      setAccount((a) => (a === undefined ? null : a));
    }
  }, []);

  useEffect(() => void reload(), [reload]);
  useOutsideSignInWatch(waiting, reload);

  const connect = async () => {
    setBusy(true);
    try {
      if (handOffSignIn(await startXConnect(frontendOrigin())) === "opened-outside") setWaiting(true);
    } catch {
      setError("Could not start connecting X.");
    } finally {
      setBusy(false);
    }
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await disconnectX();
      await reload();
    } catch {
      setError("Could not disconnect X.");
    } finally {
      setBusy(false);
    }
  };

  const needsReconnect = account && account.status === "needs_reauth";
  return (
    <div data-component="AccountsCard" className="flex flex-col gap-3">
      <p className="type-body-sm">
        Saved posts become Orrivale bookmarks. Pelloch can connect those ideas to what you are reading and learning.
      </p>
      {returnStatus === "already_linked" && (
        <Notice tone="warning">That X account is already connected to another Orrivale account.</Notice>
      )}
      {error && <Notice tone="error">{error}</Notice>}
      {account === undefined ? (
        <Skeleton className="h-10 w-full" />
      ) : account && !needsReconnect ? (
        <div className="flex flex-wrap items-center gap-3">
          <p className="type-label-md flex-1">{account.username ? `@${account.username}` : "Connected"}</p>
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => void disconnect()}>
            Disconnect
          </Button>
        </div>
      ) : (
        <div className="flex flex-wrap items-center gap-3">
          <p className="type-body-sm flex-1">
            {needsReconnect
              ? `${account.username ? `@${account.username}` : "X"} needs connecting again`
              : "Saved posts become captures and stay up to date."}
          </p>
          <Button size="sm" disabled={busy} loading={busy} onClick={() => void connect()}>
            {needsReconnect ? "Connect again" : "Connect X"}
          </Button>
        </div>
      )}
      {waiting && (
        <p className="type-body-xs text-(--color-text-secondary)" role="status">
          Finish connecting in your browser, then come back here.
        </p>
      )}
    </div>
  );
}
