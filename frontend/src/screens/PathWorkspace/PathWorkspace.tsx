import { useEffect, useState, type ReactNode } from "react";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { TABLET_BELOW_PX } from "../../lib/layout/geometry";
import { DOCK_WIDTH_MIN, usePathChatStore } from "../../lib/paths/chat-store";
import type { PathDetail } from "../../lib/paths/records";
import { useMediaQuery } from "../../lib/shared/media-query";
import { Icon } from "../../ui/icons/Icon";
import { PaneResizeHandle } from "../../ui/PaneResizeHandle";
import { editionOn } from "../../lib/paths/edition";
import { AskPellochPill } from "./components/AskPellochPill";
import { EditionBackdrop } from "./components/EditionBackdrop";
import { PathChat } from "./components/PathChat";
import { PellochPathPill } from "./components/PellochPathPill";
import { pathSurface } from "./surface";
import { useDockResize } from "../../ui/dock-resize";
import type { TurnEvent } from "../../lib/conversations";
import { spotlight } from "../../lib/paths/spotlight";

/** The assistant pointing at a passage of the lesson on the page: its marks are painted outside React. */
function spotlightAction(event: TurnEvent) {
  const record = event as Record<string, unknown>;
  if (record.kind !== undefined && record.kind !== "spotlight") return;
  if (typeof record.beat_id !== "string" || !record.beat_id) return;
  spotlight(document, record.beat_id, typeof record.quote === "string" ? record.quote : "");
}

const DESKTOP_QUERY = `(min-width: ${TABLET_BELOW_PX}px) and (pointer: fine)`;

function HeaderButton({ label, icon, onClick }: { label: string; icon: string; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className="rounded-full p-1.5 hover:bg-(--color-scrim-5)"
    >
      <Icon name={icon} size={18} />
    </button>
  );
}

/**
 * A path's pages with the path's own assistant: docked as a resizable column on the left on
 * desktop, else a panel floating over the page opened from the pill at the bottom. The chat is
 * told where the learner is with every turn.
 */
export function PathWorkspace({
  detail,
  checkpointId = null,
  lastBeatId = null,
  children,
}: {
  detail: PathDetail;
  checkpointId?: string | null;
  lastBeatId?: string | null;
  children: ReactNode;
}) {
  const pathId = detail.path.id;
  const { dock, open, dockWidth, composerFocusTick, passage, marginUi } = usePathChatStore();
  const { bindPath, setDock, setDockWidth, openChat, closeChat } = usePathChatStore.getState();
  const desktop = useMediaQuery(DESKTOP_QUERY);
  const docked = desktop && dock === "left";
  const [pendingAsk, setPendingAsk] = useState<string | null>(null);
  const resize = useDockResize(dockWidth, setDockWidth);

  useEffect(() => bindPath(pathId), [pathId, bindPath]);
  useScreenChrome(docked ? { contentSize: "FULL", headerHidden: true, fullBleedScroll: "PAGE" } : {});

  const backdrop =
    desktop && editionOn(detail.path) ? (
      <EditionBackdrop
        pathId={pathId}
        spotUrls={detail.path.cover_spot_urls}
        dockWidth={docked ? resize.shownWidth : 0}
      />
    ) : null;

  const surface = pathSurface(pathId, { checkpointId, lastBeatId, passage });
  const chat = (
    <PathChat
      pathId={pathId}
      pursuitId={detail.path.pursuit_id}
      surface={surface}
      pendingAsk={pendingAsk}
      onAskSent={() => setPendingAsk(null)}
      focusTick={composerFocusTick}
      passage={passage?.text ?? null}
      onPassageCleared={() => usePathChatStore.setState({ passage: null })}
      onAction={spotlightAction}
    />
  );

  if (docked) {
    return (
      <div
        data-component="PathWorkspace"
        data-dock="left"
        className="grid min-h-full"
        style={{ gridTemplateColumns: `${resize.shownWidth}px minmax(0, 1fr)` }}
      >
        <aside
          aria-label="Ask Pelloch"
          data-component="PathChatDock"
          className="sticky top-0 flex h-dvh flex-col border-r border-(--color-divider-subtle) bg-(--color-surface-base)"
          style={{ transition: resize.snapping ? "width 200ms" : undefined }}
        >
          <header className="flex items-center gap-2 border-b border-(--color-divider-subtle) px-3 py-2">
            <div className="min-w-0 flex-1">
              <PellochPathPill detail={detail} checkpointId={checkpointId} />
            </div>
            <HeaderButton label="Float the chat" icon="arrows-out-simple" onClick={() => setDock("floating")} />
            <HeaderButton
              label="Close the chat"
              icon="x"
              onClick={() => {
                setDock("floating");
                closeChat();
              }}
            />
          </header>
          <div className="min-h-0 flex-1">{chat}</div>
          <div className="absolute inset-y-0 right-0">
            <PaneResizeHandle
              edge="right"
              label="Resize the chat"
              affordanceId="path-chat-resize"
              dragging={resize.dragging}
              value={{ now: Math.round(resize.shownWidth), min: DOCK_WIDTH_MIN, max: resize.max }}
              onPointerDown={resize.onPointerDown}
              onKeyDown={resize.onKeyDown}
            />
          </div>
        </aside>
        <div className="relative min-w-0">
          {backdrop}
          <div className="relative">{children}</div>
        </div>
      </div>
    );
  }

  return (
    <div data-component="PathWorkspace" data-dock="floating" className="relative min-h-full pb-24">
      {backdrop}
      <div className="relative">{children}</div>
      {open ? (
        <aside
          aria-label="Ask Pelloch"
          data-component="PathChatPanel"
          className="fixed inset-x-2 bottom-2 z-30 mx-auto flex max-w-xl flex-col overflow-hidden rounded-2xl border border-(--color-divider-subtle) bg-(--color-surface-base) shadow-xl"
          style={{ height: "min(560px, 72vh)" }}
        >
          <header className="flex items-center gap-2 border-b border-(--color-divider-subtle) px-3 py-2">
            <div className="min-w-0 flex-1">
              <PellochPathPill detail={detail} checkpointId={checkpointId} />
            </div>
            {desktop && (
              <HeaderButton label="Dock the chat to the left" icon="sidebar-simple" onClick={() => setDock("left")} />
            )}
            <HeaderButton label="Close the chat" icon="x" onClick={closeChat} />
          </header>
          <div className="min-h-0 flex-1">{chat}</div>
        </aside>
      ) : (
        <div className="pointer-events-none fixed inset-x-0 bottom-4 z-20 flex justify-center px-4">
          <AskPellochPill
            hidden={marginUi}
            onOpen={openChat}
            onAsk={(text) => {
              setPendingAsk(text);
              openChat();
            }}
          />
        </div>
      )}
    </div>
  );
}
