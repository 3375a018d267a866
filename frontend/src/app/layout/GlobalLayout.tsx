import {
  lazy,
  Suspense,
  useEffect,
  useRef,
  type CSSProperties,
  type FocusEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { pathListStore } from "../../lib/paths/stores";
import { openOverlayCount, tabbables } from "../../ui/overlays/overlay-stack";
import { useLocation } from "react-router-dom";
import { conversationStore, useConversationStore } from "../../lib/conversations";
import {
  ASSISTANT_PANEL_WIDTH_PX,
  MOBILE_BELOW_PX,
  pageGeometry,
  TABLET_BELOW_PX,
  shellAttribute,
  type LayoutClass,
} from "../../lib/layout/geometry";
import { useRevealStore } from "../../lib/stores/reveal-store";
import { asNewLookStatus, higherStatus, useNewLookStore } from "../../lib/stores/new-look";
import {
  effectiveWalkthrough,
  tourPageOf,
  tourStartFor,
  useGroupTourStore,
  walkthroughPending,
  type Walkthrough,
} from "../../lib/stores/group-tour";
import { useSession } from "../../lib/session";
import { useMediaQuery } from "../../lib/shared/media-query";
import {
  dmConversationsStore,
  ensureOwnSpaceLoaded,
  loadChannels,
  useChannelListsStore,
  pursuitsStore,
  useOwnSpaceStore,
} from "../../lib/stores/navigation-lists";
import type { CollectionStore } from "../../lib/stores/collection-store";
import { useUiStore } from "../../lib/stores/ui-store";
import { useOriginStore } from "../../lib/layout/origin-store";
import { useAssistantPanelStore } from "../../lib/stores/assistant-panel-store";
import { listedChats } from "./listed-chats";
import { MessagesColumn } from "./MessagesColumn";
import { QuickSwitcher } from "./QuickSwitcher";
import { SpacesEdge } from "./SpacesEdge";
import { SpacesRail } from "./SpacesRail";
import { YourSpaceColumn } from "./YourSpaceColumn";
import { BirthdayOverlay } from "./BirthdayOverlay";
import { FilePreview } from "./FilePreview";
import { ImpersonationBanner } from "./ImpersonationBanner";
import { QueryOverlays } from "./QueryOverlays";
import { ReportIssueDialog } from "../../screens/Settings/components/ReportIssueDialog";
import { CaptureEntryPoints } from "../../screens/Captures/components/CaptureEntryPoints";
import { openComposer } from "../../lib/captures/composer";
import { PellochPanel } from "./PellochPanel";
import { ColumnResizeEdge } from "./ColumnResizeEdge";
import { ContentSheet } from "./ContentSheet";
import { useWorkMenuStore } from "../../lib/layout/work-menu";
import { WorkShelfLayers } from "./WorkShelf";
import { communitiesStore } from "../../lib/communities";

const NewLookTour = lazy(() => import("./NewLookTour").then((m) => ({ default: m.NewLookTour })));
const PellochTour = lazy(() => import("./PellochTour").then((m) => ({ default: m.PellochTour })));

/** The user's walkthrough, as the profile has it with what this page recorded on top. */
function useWalkthrough(): Walkthrough | null {
  const { user, profile } = useSession();
  const local = useGroupTourStore((s) => s.local);
  return user ? effectiveWalkthrough(user.id, profile?.walkthrough, local) : null;
}

/**
 * The group tour, started on desktop: it starts on its group's page while the group part is pending,
 * or in the chat while only the space part is, and goes on across pages once running.
 */
function GroupTourMount({ layout }: { layout: LayoutClass }) {
  const { user } = useSession();
  const { pathname } = useLocation();
  const walkthrough = useWalkthrough();
  const running = useGroupTourStore((s) => s.running);
  const mine = !!user && running?.userId === user.id;
  const start =
    user && walkthrough && layout === "desktop" && !mine
      ? tourStartFor(walkthrough, tourPageOf(pathname, walkthrough.communityId))
      : null;
  useEffect(() => {
    if (start && user) useGroupTourStore.setState({ running: { userId: user.id, step: start } });
  }, [start, user]);
  // Once running it goes on when the window narrows (a phone's steps open the drawer).
  if (!user || !walkthrough || !mine) return null;
  return (
    <Suspense fallback={null}>
      <PellochTour userId={user.id} communityId={walkthrough.communityId} />
    </Suspense>
  );
}

/** The new-look tour, on desktop for a user who is owed it and is not being impersonated, or while it shows. */
function NewLookTourMount({ layout }: { layout: LayoutClass }) {
  const { user, profile } = useSession();
  const showing = useNewLookStore((s) => s.showing);
  const local = useNewLookStore((s) => s.local);
  const walkthrough = useWalkthrough();
  if (!user) return null;
  const known = local && local.userId === user.id ? local.status : null;
  const status = higherStatus(asNewLookStatus(profile?.new_look), known);
  const groupTourPending = !!walkthrough && walkthroughPending(walkthrough);
  const owed = status === "owed" && layout === "desktop" && !user.impersonated_by && !groupTourPending;
  if (!owed && !showing) return null;
  return (
    <Suspense fallback={null}>
      <NewLookTour userId={user.id} status={status} />
    </Suspense>
  );
}

function useLayoutClass(): LayoutClass {
  const tabletUp = useMediaQuery(`(min-width: ${MOBILE_BELOW_PX}px)`);
  const desktopUp = useMediaQuery(`(min-width: ${TABLET_BELOW_PX}px)`);
  return desktopUp ? "desktop" : tabletUp ? "tablet" : "mobile";
}

/** A list counts as loaded empty only after a read that answered; a failed read shows nothing yet. */
function useLoadedEmpty<T>(store: CollectionStore<T>): boolean {
  return store.useStore((s) => s.hasLoaded && !s.error && s.items.length === 0);
}

/** Every page change but one to "/" hides the overlaying columns; a new `view` counts as one. */
function usePageChangeHidesColumns() {
  const { pathname, search } = useLocation();
  const view = new URLSearchParams(search).get("view");
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (pathname !== "/") useRevealStore.getState().pageChanged();
  }, [pathname, view]);
}

/** A phone keeps this much of the page beside revealed columns, so the scrim that closes them can be reached. */
const PHONE_SCRIM_STRIP_PX = 48;

/**
 * Keyboard use of the overlaying columns: a reveal by focus moves focus into them, Escape hides
 * them, focus leaving them hides them, and a hide that took focus along leaves it on the content.
 */
function useOverlayColumnsFocus(overlay: boolean, revealed: boolean, columns: RefObject<HTMLDivElement | null>) {
  const hide = useRevealStore((s) => s.hide);
  const wasRevealed = useRef(revealed);
  useEffect(() => {
    const before = wasRevealed.current;
    wasRevealed.current = revealed;
    if (!overlay) return;
    const active = document.activeElement;
    const lost = !active || active === document.body;
    if (revealed && !before && lost && revealedByFocus.current) {
      const first = columns.current && tabbables(columns.current)[0];
      first?.focus();
    }
    if (!revealed && before && lost) focusContent();
    revealedByFocus.current = false;
  }, [overlay, revealed, columns]);
  useEffect(() => {
    if (!overlay || !revealed) return;
    const key = (event: KeyboardEvent) => {
      // An open menu, dialog or popover takes its own Escape first.
      if (event.key !== "Escape" || event.defaultPrevented || openOverlayCount() > 0) return;
      if (useWorkMenuStore.getState().menu) return;
      const inside = columns.current?.contains(document.activeElement);
      hide();
      if (inside) focusContent();
    };
    document.addEventListener("keydown", key);
    return () => document.removeEventListener("keydown", key);
  }, [overlay, revealed, columns, hide]);
  const onBlur = (event: FocusEvent) => {
    if (!overlay) return;
    const next = event.relatedTarget as Node | null;
    if (next && columns.current?.contains(next)) return;
    // The row menu and the dialogs live outside the columns; opening one keeps them.
    if (useWorkMenuStore.getState().menu || openOverlayCount() > 0) return;
    if (next instanceof Element && next.closest("[data-component='ContextMenuLayer'], [role='dialog']")) return;
    // Focus going nowhere while the window keeps it: Tab ran off the end of the columns.
    if (!next && !document.hasFocus()) return;
    hide();
    if (!next) focusContent();
  };
  return onBlur;
}

/** Set by the edge strip when focus (not the pointer) revealed the columns. */
const revealedByFocus = { current: false };

function focusContent() {
  document.querySelector<HTMLElement>("[data-component='ContentSheet']")?.focus({ preventScroll: true });
}

/** The main window: the navigation of the user's spaces beside the content sheet. */
export function GlobalLayout({ children }: { children: ReactNode }) {
  const layout = useLayoutClass();
  const { pathname, search } = useLocation();
  const touch = useMediaQuery("(pointer: coarse)");
  const revealed = useRevealStore((s) => s.revealed);
  const hide = useRevealStore((s) => s.hide);
  const columnWidth = useUiStore((s) => s.channelSidebarWidth);
  const generalId = useConversationStore((s) => s.generalId);
  const conversationsLoaded = useConversationStore((s) => s.hasLoaded && !s.error);
  const chats = useConversationStore((s) => s.items);
  const ownSpace = useOwnSpaceStore((s) => s.space);
  const ownChannels = useChannelListsStore((s) => (ownSpace ? s.byCommunity[ownSpace.id] : undefined));
  const origin = useOriginStore((s) => s.origin);
  const panelOpen = useAssistantPanelStore((s) => s.isOpen);
  const groupsEmpty = useLoadedEmpty(communitiesStore);
  const dmsEmpty = useLoadedEmpty(dmConversationsStore);
  const pursuitsEmpty = useLoadedEmpty(pursuitsStore);
  const pathsEmpty = useLoadedEmpty(pathListStore);
  usePageChangeHidesColumns();
  const columnsRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    for (const store of [communitiesStore, dmConversationsStore, pursuitsStore, pathListStore])
      void store.ensureLoaded();
    void conversationStore.ensureLoaded();
    void conversationStore.ensureGeneral();
    void ensureOwnSpaceLoaded();
  }, []);

  useEffect(() => {
    if (ownSpace) void loadChannels(ownSpace.id);
  }, [ownSpace]);

  useEffect(() => {
    document.documentElement.dataset.shell = shellAttribute(layout);
  }, [layout]);

  // Without an own space there are no channels to wait for.
  const channelsEmpty = !ownSpace || (!!ownChannels?.hasLoaded && ownChannels.channels.length === 0);
  const yourSpaceEmpty =
    pursuitsEmpty && pathsEmpty && channelsEmpty && conversationsLoaded && listedChats(chats, generalId).length === 0;
  const geometry = pageGeometry({
    layout,
    pathname,
    search: new URLSearchParams(search),
    ownSpaceId: ownSpace?.id ?? null,
    origin,
    generalId,
    railShown: !(groupsEmpty && dmsEmpty),
    yourSpaceEmpty,
    columnWidth,
    assistantPanelOpen: panelOpen,
  });
  const { column, overlay, railWidth, contentInset } = geometry;
  const navShown = !overlay || revealed;
  // The pointer leaves the column on its way into a row's menu, which must not slide it away.
  const hideUnlessMenuOpen = () => {
    if (!useWorkMenuStore.getState().menu) hide();
  };
  const style = { "--space-column-w": `${columnWidth}px` } as CSSProperties;
  const onColumnsBlur = useOverlayColumnsFocus(overlay, revealed, columnsRef);
  // Tapping the row of the page already open changes no page, so nothing else would hide them.
  const hideOnCurrentRow = (event: MouseEvent) => {
    const link = (event.target as Element).closest?.("a[href]");
    if (!overlay || !(link instanceof HTMLAnchorElement)) return;
    const to = new URL(link.href, window.location.href);
    if (to.pathname === pathname && to.search === search) hide();
  };
  const contentHidden = overlay && revealed;

  return (
    <div
      data-component="GlobalLayout"
      data-layout={layout}
      data-column={column ?? "none"}
      data-overlay={overlay ? "true" : "false"}
      data-revealed={revealed ? "true" : "false"}
      style={style}
      className="texture-field relative min-h-screen"
    >
      {navShown && (railWidth > 0 || column) && (
        <div
          ref={columnsRef}
          data-component="SpacesColumns"
          onMouseLeave={overlay ? hideUnlessMenuOpen : undefined}
          onBlur={onColumnsBlur}
          onClick={hideOnCurrentRow}
          className={`fixed top-0 bottom-0 left-0 flex bg-(--color-surface-raised) ${overlay ? "z-40 shadow-lg" : "z-20"}`}
        >
          {railWidth > 0 && <SpacesRail />}
          {column && (
            <div
              style={{
                width: columnWidth,
                maxWidth: layout === "mobile" ? `calc(100vw - ${railWidth + PHONE_SCRIM_STRIP_PX}px)` : undefined,
              }}
              className="relative h-full"
            >
              {column === "messages" ? <MessagesColumn /> : <YourSpaceColumn />}
              {column === "your-space" && !overlay && <ColumnResizeEdge />}
            </div>
          )}
        </div>
      )}
      {overlay && !revealed && <SpacesEdge touch={touch} onFocusReveal={() => (revealedByFocus.current = true)} />}
      {overlay && revealed && touch && (
        <button
          type="button"
          aria-label="Close your spaces"
          data-component="SpacesScrim"
          data-affordance-id="spaces-scrim"
          data-affordance-action="click"
          onClick={hide}
          className="fixed inset-0 z-30 bg-black/30"
        />
      )}
      {layout === "desktop" && <PellochPanel left={contentInset - ASSISTANT_PANEL_WIDTH_PX} />}
      <ContentSheet layout={layout} inset={contentInset} inert={contentHidden}>
        {children}
      </ContentSheet>
      <WorkShelfLayers />
      <GroupTourMount layout={layout} />
      <NewLookTourMount layout={layout} />
      <QuickSwitcher onNewBookmark={() => openComposer({ kind: "any" })} />
      <ReportIssueDialog />
      <CaptureEntryPoints />
      <QueryOverlays />
      <BirthdayOverlay />
      <FilePreview />
      <ImpersonationBanner />
    </div>
  );
}
