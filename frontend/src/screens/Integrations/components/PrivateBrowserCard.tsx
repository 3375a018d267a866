/**
 * The private browser the assistant can drive: one row per site with its connection's state, the
 * live view of an opened session, and the saved sign-ins of that site. Actions run one at a time
 * and read the list again afterwards.
 */
import { useCallback, useEffect, useState } from "react";
import {
  BROWSER_TEXTS,
  closeBrowser,
  typeInBrowser,
  forgetBrowser,
  loadConnections,
  openBrowser,
  touchViewport,
  type BrowserConnection,
  type BrowserSession,
} from "../../../lib/integrations/private-browser";
import {
  hostOfSite,
  loadSignIns,
  SUGGESTED_SITES,
  type SignIns,
  type SiteId,
} from "../../../lib/integrations/sign-ins";
import { useMediaQuery } from "../../../lib/shared/media-query";
import { Button } from "../../../ui/Button";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";
import { Notice } from "../../../ui/Surfaces";
import { LiveBrowserKeyboard } from "../../Chat/components/LiveBrowserKeyboard";
import { SavedSignInList } from "../../SavedSignIns/SavedSignInList";
import { useOneAction } from "./useOneAction";

const SITES: Array<{ id: SiteId; label: string }> = [
  ...SUGGESTED_SITES.map((s) => ({ id: s.id, label: s.label })),
  { id: "web", label: "Web" },
];

export function PrivateBrowserCard({ site = null }: { site?: SiteId | null }) {
  const touch = useMediaQuery("(hover: none)");
  const [connections, setConnections] = useState<BrowserConnection[] | null>(null);
  const [available, setAvailable] = useState(false);
  const { busy, error, setError, act: runOne } = useOneAction();
  const [session, setSession] = useState<BrowserSession | null>(null);
  const [forgetting, setForgetting] = useState<BrowserConnection | null>(null);
  const [signIns, setSignIns] = useState<SignIns | null>(null);

  const reload = useCallback(async () => {
    try {
      const answer = await loadConnections();
      setAvailable(answer.available);
      setConnections(answer.connections);
    } catch {
      setError(BROWSER_TEXTS.loadFailed);
    }
  }, [setError]);

  useEffect(() => {
    void reload();
    loadSignIns().then(setSignIns, () => undefined);
  }, [reload]);

  const act = (run: () => Promise<void>) =>
    runOne(async () => {
      try {
        await run();
      } finally {
        await reload();
      }
    }, BROWSER_TEXTS.failed);

  if (!available && !error) return null;
  const rows = SITES.filter((s) => site === null || s.id === site);
  const host = site ? hostOfSite(site) : null;
  return (
    <section
      data-component="PrivateBrowserCard"
      className="flex flex-col gap-3"
      aria-label={site ? "Browser access" : "Private browsing"}
    >
      <h3 className="type-label-md">{site ? "Browser access" : "Private browsing"}</h3>
      <p className="type-body-sm">{BROWSER_TEXTS.intro}</p>
      {error && <Notice tone="error">{error}</Notice>}
      <ul className="flex flex-col gap-2">
        {rows.map((row) => {
          const connection = connections?.find((c) => c.site === row.id) ?? null;
          const state = connection?.state ?? null;
          return (
            <li
              key={row.id}
              data-site={row.id}
              data-state={state ?? undefined}
              className="flex flex-wrap items-center gap-2"
            >
              <span className="type-body-md min-w-0 flex-1">{connection?.label || row.label}</span>
              <Button
                size="sm"
                disabled={busy || state === "researching"}
                onClick={() =>
                  void act(async () => {
                    const viewport = touch
                      ? touchViewport(window.innerWidth, window.innerHeight, window.devicePixelRatio)
                      : null;
                    setSession(await openBrowser(row.id, viewport));
                  })
                }
              >
                {state === "researching"
                  ? "Research in progress"
                  : state === "active"
                    ? "Return to browser"
                    : "Open browser"}
              </Button>
              {connection && (state === "active" || state === "closing") && (
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={busy}
                  onClick={() =>
                    void act(async () => {
                      await closeBrowser(connection.id, connection.version);
                      setSession(null);
                    })
                  }
                >
                  {state === "closing" ? "Check closing browser" : "Save and close"}
                </Button>
              )}
              {connection && state === "ready" && connection.has_saved_browser && (
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => setForgetting(connection)}>
                  Forget saved logins
                </Button>
              )}
            </li>
          );
        })}
      </ul>
      {session?.live_url && (
        <div data-component="PrivateBrowserLiveView" className="flex flex-col gap-2">
          <iframe
            title={`${session.label || "Private"} browser`}
            src={session.live_url}
            sandbox="allow-scripts allow-same-origin allow-forms allow-popups"
            allow="clipboard-read; clipboard-write"
            referrerPolicy="no-referrer"
            className="h-[60vh] w-full rounded-lg border border-(--color-border-subtle)"
          />
          <p className="type-body-xs text-(--color-text-secondary)">
            {BROWSER_TEXTS.inControl}{" "}
            <a href={session.live_url} target="_blank" rel="noopener noreferrer" className="underline">
              open in a new tab
            </a>
          </p>
          <LiveBrowserKeyboard send={({ text, enter }) => typeInBrowser(session, text, enter)} />
        </div>
      )}
      {signIns?.available && (
        <div className="flex flex-col gap-1">
          <h4 className="type-label-md">Let Pelloch sign in for you</h4>
          <SavedSignInList
            entries={signIns.entries}
            onChange={(entries) => setSignIns({ ...signIns, entries })}
            onlyHost={host}
          />
        </div>
      )}
      <ConfirmDialog
        open={forgetting !== null}
        onClose={() => setForgetting(null)}
        id="forget-saved-logins"
        title="Forget saved logins?"
        body={`Sign-in data saved in this ${forgetting?.label ?? ""} browser will be removed. You can sign in again later.`}
        confirmLabel="Forget saved logins"
        busyLabel="Forgetting…"
        failureMessage={BROWSER_TEXTS.forgetFailed}
        onConfirm={async () => {
          if (!forgetting) return;
          try {
            await forgetBrowser(forgetting.id);
          } catch {
            return false;
          }
          await reload();
        }}
      />
    </section>
  );
}
