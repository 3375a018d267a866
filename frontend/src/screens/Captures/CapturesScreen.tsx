/**
 * The bookmarks screen (/captures, /captures/:captureId): the home with search, collections and
 * the list, and the selected bookmark's detail beside it. Bookmarks come from the shared store;
 * when X is connected, one import runs per visit.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { importFromX, loadXAccount, type XAccount } from "../../lib/captures/client";
import { shownCollections } from "../../lib/captures/collections";
import { openComposer } from "../../lib/captures/composer";
import { readStarred, writeStarred } from "../../lib/captures/local";
import type { Capture } from "../../lib/captures/records";
import {
  ensureCapturesLoaded,
  refreshCaptures,
  refreshOneCapture,
  removeCapture,
  useCapturesStore,
} from "../../lib/captures/store";
import { useCollections } from "../../lib/captures/useCollections";
import { encodePathSegment } from "../../lib/core/api-path";
import { startXConnect } from "../../lib/integrations/client";
import { frontendOrigin, handOffSignIn } from "../../lib/integrations/sign-in";
import { MOBILE_BELOW_PX, TABLET_BELOW_PX } from "../../lib/layout/geometry";
import { useScreenChrome, type ScreenChrome } from "../../lib/layout/screen-chrome";
import { useMediaQuery } from "../../lib/shared/media-query";
import { ConfirmDialog } from "../../ui/overlays/ConfirmDialog";
import { PellochLoading } from "../../ui/figure";
import { CaptureCanvas } from "./components/CaptureCanvas";
import { CaptureDetailPane } from "./components/CaptureDetailPane";
import { CaptureGroupCreateDialog } from "./components/CaptureGroupCreateDialog";
import { CapturesHome } from "./components/CapturesHome";
import { useOutsideSignInWatch } from "../Integrations/components/useOutsideSignInWatch";

/**
 * The X account and its import: one import per visit once X is connected, and "Connect X" starting
 * the connection (in the shell it finishes in the system browser, and the account is read again
 * until it is connected).
 */
function useXImport() {
  const [account, setAccount] = useState<XAccount | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [connectError, setConnectError] = useState<string | null>(null);
  const imported = useRef(false);
  const alive = useRef(true);

  const reload = useCallback(async () => {
    let found: XAccount;
    try {
      found = await loadXAccount();
    } catch {
      return;
    }
    if (!alive.current) return;
    setAccount(found);
    if (!found.connected) return;
    setWaiting(false);
    if (imported.current) return;
    imported.current = true;
    try {
      if ((await importFromX()) > 0) await refreshCaptures();
    } catch {
      const again = await loadXAccount().catch(() => null);
      if (alive.current && again) setAccount(again);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);
  const poll = useCallback(() => void reload(), [reload]);
  useOutsideSignInWatch(waiting, poll);

  const connect = useCallback(async () => {
    setConnecting(true);
    setConnectError(null);
    try {
      if (handOffSignIn(await startXConnect(frontendOrigin())) === "opened-outside") setWaiting(true);
    } catch {
      setConnectError("Could not start connecting X.");
    } finally {
      setConnecting(false);
    }
  }, []);

  return { account, connect, connecting, waiting, connectError };
}

/**
 * The window around the screen: on a phone no header and the full width; otherwise the full width
 * for the canvas, the wide sheet while a bookmark is open beside the list, the default one else.
 * Leaving the screen puts back the wide sheet with its header.
 */
function capturesChrome(phone: boolean, canvas: boolean, selected: boolean): ScreenChrome {
  if (phone) return { contentSize: "FULL", headerHidden: true };
  return { contentSize: canvas ? "FULL" : selected ? "WIDE" : "DEFAULT", headerHidden: false };
}

function CapturesScreen() {
  const { captureId } = useParams();
  const navigate = useNavigate();
  const { items, hasLoaded, isLoading, error } = useCapturesStore();
  const { collections, addCreated } = useCollections();
  const { account, connect, connecting, waiting: waitingForX, connectError } = useXImport();
  const phone = useMediaQuery(`(max-width: ${MOBILE_BELOW_PX - 1}px)`);
  // The detail's 420 px rail needs a desktop-wide window; narrower ones show it as a sheet.
  const railFits = useMediaQuery(`(min-width: ${TABLET_BELOW_PX}px)`);
  const [starred, setStarred] = useState(readStarred);
  const [deleting, setDeleting] = useState<Capture | null>(null);
  const [grouping, setGrouping] = useState(false);
  const [canvas, setCanvas] = useState<{ focusKey: string | null } | null>(null);

  useEffect(() => {
    void ensureCapturesLoaded();
  }, []);

  const shown = useMemo(() => shownCollections(collections, items), [collections, items]);
  const selected = captureId ? (items.find((c) => c.id === captureId) ?? null) : null;
  useScreenChrome(capturesChrome(phone, !!canvas, !!selected));

  // A bookmark the store has not got (a search result saved elsewhere since) is read on its own.
  useEffect(() => {
    if (hasLoaded && captureId && !selected) void refreshOneCapture(captureId);
  }, [hasLoaded, captureId, selected]);

  const open = useCallback((c: Capture) => navigate(`/captures/${encodePathSegment(c.id)}`), [navigate]);
  const close = useCallback(() => navigate("/captures"), [navigate]);
  const star = (id: string) =>
    setStarred((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      writeStarred(next);
      return next;
    });

  let body;
  if (!hasLoaded && (isLoading || !error)) {
    body = (
      <div className="flex flex-1 items-center justify-center">
        <PellochLoading label="Loading bookmarks" />
      </div>
    );
  } else if (error) {
    body = (
      <div role="alert" className="flex flex-1 flex-col items-center justify-center gap-1 p-6">
        <p className="type-heading-sm">Bookmarks failed to load</p>
        <p className="type-body-sm">Something went wrong loading your bookmarks. Refresh to try again.</p>
      </div>
    );
  } else {
    body = (
      <>
        {canvas ? (
          <CaptureCanvas collections={shown} focusKey={canvas.focusKey} onOpen={open} onBack={() => setCanvas(null)} />
        ) : (
          <CapturesHome
            captures={items}
            collections={shown}
            starred={starred}
            selectedId={selected?.id ?? null}
            xPrompt={items.length === 0 && !!account && !account.connected}
            needsReauth={!!account?.needsReauth}
            onConnectX={() => void connect()}
            connectingX={connecting}
            waitingForX={waitingForX}
            connectXError={connectError}
            onOpen={open}
            onStar={star}
            onDelete={setDeleting}
            onCompose={(kind) => openComposer({ kind })}
            onVoice={(voice) => openComposer({ kind: "voice", voice })}
            onNewCollection={items.length >= 2 && !phone ? () => setGrouping(true) : null}
            onCanvas={(focusKey) => setCanvas({ focusKey })}
            phone={phone}
          />
        )}
        {selected && (
          <CaptureDetailPane
            key={selected.id}
            capture={selected}
            starred={starred.has(selected.id)}
            sheet={!railFits}
            onStar={() => star(selected.id)}
            onDelete={() => setDeleting(selected)}
            onClose={close}
          />
        )}
      </>
    );
  }

  return (
    <section data-component="Captures" data-screen="Captures" className="flex h-full min-h-0">
      {body}
      <ConfirmDialog
        open={!!deleting}
        onClose={() => setDeleting(null)}
        id="capture-delete"
        title="Delete bookmark"
        body="Delete this bookmark? This removes it and its insights. This can’t be undone."
        confirmLabel="Delete"
        busyLabel="Deleting…"
        failureMessage="Failed to delete bookmark. Try again."
        tone="danger"
        onConfirm={async () => {
          if (!deleting) return true;
          const ok = await removeCapture(deleting.id);
          if (ok && deleting.id === captureId) close();
          return ok;
        }}
      />
      <CaptureGroupCreateDialog
        open={grouping}
        captures={items}
        onClose={() => setGrouping(false)}
        onCreated={addCreated}
      />
    </section>
  );
}

export default CapturesScreen;
