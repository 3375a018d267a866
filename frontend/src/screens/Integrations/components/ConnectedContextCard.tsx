import { useCallback, useEffect, useRef, useState } from "react";
import { disconnectAppAccount, loadConnectedContext, startAppConnect } from "../../../lib/integrations/client";
import { keepSource, removeSource, sourceLine } from "../../../lib/integrations/context-sources";
import { contextStillChanging, type ConnectedContext } from "../../../lib/integrations/records";
import { frontendOrigin, handOffSignIn } from "../../../lib/integrations/sign-in";
import { Button } from "../../../ui/Button";
import { Notice } from "../../../ui/Surfaces";
import { Skeleton } from "../../../ui/Skeleton";
import { AppAccessPanel } from "./AppAccessPanel";
import { ContextSourcePicker } from "./ContextSourcePicker";
import { useOneAction } from "./useOneAction";
import { useOutsideSignInWatch } from "./useOutsideSignInWatch";

export const CONTEXT_POLL_MS = 5_000;

const KEEPS_COPIES = new Set(["googledrive", "notion"]);

/**
 * An app reached through the service's app-connection provider: its accounts, connecting another
 * and disconnecting. While an account is still being revoked or a kept source is being prepared,
 * the list is read again every 5 s (not while the page is hidden).
 */
export function ConnectedContextCard({ toolkit, name }: { toolkit: string; name: string }) {
  const [context, setContext] = useState<ConnectedContext | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const { busy, error: actionError, act: runOne } = useOneAction();
  const [waiting, setWaiting] = useState(false);
  const [picking, setPicking] = useState<string | null>(null);
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const answer = await loadConnectedContext();
      if (ticket !== latest.current) return;
      setContext(answer);
      setLoadError(null);
    } catch {
      if (ticket === latest.current) setLoadError("Connected apps couldn't be loaded. Please try again.");
    }
  }, []);

  useEffect(() => {
    void reload();
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      latest.current += 1;
    };
  }, [reload]);

  const changing = context ? contextStillChanging(context) : false;
  useEffect(() => {
    if (!changing) return;
    const timer = window.setInterval(() => {
      if (!document.hidden) void reload();
    }, CONTEXT_POLL_MS);
    return () => window.clearInterval(timer);
  }, [changing, reload]);
  useOutsideSignInWatch(waiting, reload);

  const act = (run: () => Promise<void>) =>
    runOne(async () => {
      await run();
      await reload();
    }, "Please try again.");

  const copies = KEEPS_COPIES.has(toolkit);
  const accounts = (context?.accounts ?? []).filter((a) => a.toolkit === toolkit && a.status !== "revoked");
  const hasActive = accounts.some((a) => a.status === "active");
  const sourcesOf = (accountId: string) => (context?.sources ?? []).filter((source) => source.account_id === accountId);

  return (
    <div data-component="ConnectedContextCard" className="flex flex-col gap-3">
      <p className="type-body-sm">
        {copies
          ? "Choose files or pages to keep searchable in your conversations."
          : `Use ${name} with Pelloch in any conversation.`}
      </p>
      {loadError && <Notice tone="error">{loadError}</Notice>}
      {actionError && <Notice tone="error">{actionError}</Notice>}
      {context === null && !loadError ? (
        <Skeleton className="h-10 w-full" />
      ) : (
        accounts.length > 0 && (
          <ul className="flex flex-col gap-2" aria-label={`${name} accounts`}>
            {accounts.map((account) => (
              <li
                key={account.id}
                data-status={account.status}
                className="flex flex-wrap items-center gap-3 rounded-lg border border-(--color-border-subtle) p-3"
              >
                <div className="min-w-0 flex-1">
                  <p className="type-label-md">{account.label === account.toolkit ? name : account.label}</p>
                  {account.status === "revoking" && (
                    <p className="type-body-xs text-(--color-text-secondary)">
                      Access removed. Finishing provider cleanup.
                    </p>
                  )}
                  {account.status === "unavailable" && (
                    <p className="type-body-xs text-(--color-text-secondary)">
                      Reconnect this account to use it again. Its imported copies have been removed.
                    </p>
                  )}
                  {account.cleanup_error && (
                    <p className="type-body-xs text-(--color-state-error-strong)">{account.cleanup_error}</p>
                  )}
                </div>
                {copies && account.status === "active" && (
                  <Button
                    variant="secondary"
                    size="sm"
                    aria-expanded={picking === account.id}
                    onClick={() => setPicking((open) => (open === account.id ? null : account.id))}
                  >
                    {picking === account.id ? "Close file selection" : "Choose files and pages"}
                  </Button>
                )}
                {account.status === "active" && (
                  <Button
                    variant="secondary"
                    size="sm"
                    disabled={busy}
                    onClick={() => void act(() => disconnectAppAccount(account.id))}
                  >
                    {copies ? "Disconnect and remove copies" : "Disconnect"}
                  </Button>
                )}
                {copies && (
                  <KeptSources
                    sources={sourcesOf(account.id)}
                    busy={busy}
                    onRemove={(id) => void act(() => removeSource(id))}
                  />
                )}
                {copies && picking === account.id && account.status === "active" && (
                  <div className="basis-full">
                    <ContextSourcePicker
                      accountId={account.id}
                      kept={new Set(sourcesOf(account.id).map((source) => source.remote_id))}
                      busy={busy}
                      onKeep={(remoteId) => void act(() => keepSource(account.id, remoteId))}
                    />
                  </div>
                )}
              </li>
            ))}
          </ul>
        )
      )}
      {hasActive && <AppAccessPanel toolkit={toolkit} name={name} />}
      <div className="flex flex-wrap gap-2">
        <Button
          size="sm"
          disabled={busy}
          onClick={() =>
            void act(async () => {
              if (handOffSignIn(await startAppConnect(toolkit, frontendOrigin())) === "opened-outside")
                setWaiting(true);
            })
          }
        >
          {hasActive ? `Add another ${name} account` : `Connect ${name}`}
        </Button>
        <Button size="sm" variant="ghost" disabled={busy} onClick={() => void reload()}>
          Refresh connections
        </Button>
      </div>
      <p className="type-body-xs text-(--color-text-tertiary)">
        {copies
          ? "Only the sources you choose are copied. Disconnecting removes those copies and stops future access. Your chats and saved work remain."
          : "Disconnecting stops future access. Your chats and saved work remain."}
      </p>
    </div>
  );
}

function KeptSources({
  sources,
  busy,
  onRemove,
}: {
  sources: ConnectedContext["sources"];
  busy: boolean;
  onRemove: (id: string) => void;
}) {
  if (sources.length === 0) return null;
  return (
    <ul className="flex basis-full flex-col gap-1" aria-label="Kept searchable">
      {sources.map((source) => (
        <li key={source.id} data-source={source.id} className="flex items-center gap-2">
          <span className="type-body-sm min-w-0 flex-1 truncate">{sourceLine(source)}</span>
          <Button
            size="xs"
            variant="ghost"
            disabled={busy}
            aria-label={`Remove copy of ${source.title}`}
            onClick={() => onRemove(source.id)}
          >
            Remove copy
          </Button>
        </li>
      ))}
    </ul>
  );
}
