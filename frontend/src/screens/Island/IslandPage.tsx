/**
 * The page of the transparent, full-screen "agent-island" window: a floating chat bar, and once a
 * conversation starts a docked card, over whatever application the user summoned it from. Every
 * click outside the visible controls falls through to that application.
 */
import "./island.css";
import { useEffect, useRef, type CSSProperties } from "react";
import { CARD_WIDTH, cardEdges } from "../../lib/island/placement";
import { liftSessionTokenForIsland } from "../../lib/session/native-token";
import { CoachChecklist } from "./components/CoachChecklist";
import { IslandContextPreview } from "./components/IslandContextPreview";
import { IslandInputRow } from "./components/IslandInputRow";
import { IslandNotch } from "./components/IslandNotch";
import { IslandMessageView, IslandReply } from "./components/IslandReply";
import { QuickCaptureComposer } from "./components/QuickCaptureComposer";
import { SummonButton } from "./components/SummonButton";
import { useClickThrough } from "./useClickThrough";
import { useCoachChecklist } from "./useCoachChecklist";
import { useIsland } from "./useIsland";
import { useNotch, type TuckOffset } from "./useNotch";
import { useCardPlacement, usePillPlacement } from "./usePlacement";
import { useQuickCapture } from "./useQuickCapture";
import { useStickyScroll } from "./useStickyScroll";

const FOCUS_RETRIES_MS = [0, 50, 150, 350];
/** The notch's middle sits this far below the top of the screen. */
const NOTCH_CENTRE_Y = 20;

/** An element's box in the page from its layout alone, whatever transform it is drawn with. */
function layoutBox(element: HTMLElement) {
  let left = 0;
  let top = 0;
  for (let at: HTMLElement | null = element; at; at = at.offsetParent as HTMLElement | null) {
    left += at.offsetLeft;
    top += at.offsetTop;
  }
  return { left, top, width: element.offsetWidth, height: element.offsetHeight };
}

/** From the centre of `element` to the notch. */
function tuckOffset(element: HTMLElement | null): TuckOffset | null {
  if (!element) return null;
  const box = layoutBox(element);
  return {
    dx: window.innerWidth / 2 - (box.left + box.width / 2),
    dy: NOTCH_CENTRE_Y - (box.top + box.height / 2),
  };
}

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className="island-close" aria-label="Close" onClick={onClose}>
      ×
    </button>
  );
}

function StatusCard({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <div className="island-root island-status-card" data-component="IslandStatus">
      <div className="island-card-header">
        <strong>Pelloch</strong>
        <CloseButton onClose={onClose} />
      </div>
      <p>{text}</p>
    </div>
  );
}

export function IslandPage() {
  const island = useIsland();
  const capture = useQuickCapture(island);
  const coach = useCoachChecklist(island);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const { contextLoaded, messages, streaming, collapsed, close } = island;
  const enabled = contextLoaded && !!island.context.userId;
  const showsCard = enabled && (messages.length > 0 || streaming) && !collapsed;
  const notch = useNotch({ streaming: island.streaming, summoning: island.summoning }, () =>
    tuckOffset(showsCard ? cardRef.current : barRef.current),
  );
  const pill = usePillPlacement(barRef, enabled && !showsCard && !notch.minimised);
  const card = useCardPlacement();
  const lastIsUser = messages.length > 0 && messages[messages.length - 1]!.role === "user";
  const listRef = useStickyScroll(messages.length, lastIsUser, streaming);
  useClickThrough({
    minimised: notch.minimised,
    dragging: pill.dragging || card.dragging,
    onPeek: notch.setPeeking,
  });

  // The input takes the focus once the context is there, a few times while the window settles,
  // and whenever the window gains it; the token is lifted again on every window focus.
  useEffect(() => {
    const focusInput = () => {
      const area = inputRef.current;
      if (!area || area.disabled || streaming) return;
      const active = document.activeElement;
      if (active && active !== area && (active.tagName === "INPUT" || active.tagName === "TEXTAREA")) return;
      area.focus();
    };
    const onFocus = () => {
      void liftSessionTokenForIsland();
      focusInput();
    };
    window.addEventListener("focus", onFocus);
    const timers = contextLoaded ? FOCUS_RETRIES_MS.map((ms) => setTimeout(focusInput, ms)) : [];
    return () => {
      window.removeEventListener("focus", onFocus);
      timers.forEach(clearTimeout);
    };
  }, [contextLoaded, streaming]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") void close();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [close]);

  if (!contextLoaded || !island.context.userId) {
    return (
      <div className="island-page" data-component="IslandPage" data-deploying="0" data-minimised="0">
        <StatusCard
          text={contextLoaded ? "Please enable the Agent from within Orrivale first, then use the hotkey." : "Loading…"}
          onClose={() => void close()}
        />
      </div>
    );
  }

  let main;
  if (showsCard) {
    const hasUserMessage = messages.some((m) => m.role === "user");
    const edges = cardEdges(card.dockY, card.windowHeight);
    main = (
      <>
        {card.ghost && (
          <div
            className="island-dock-ghost"
            data-side={card.ghost.side}
            style={{ left: card.ghost.left, top: edges.top, bottom: edges.bottom, width: CARD_WIDTH }}
          />
        )}
        <div
          key="card"
          ref={cardRef}
          className="island-root island-card"
          data-component="IslandCard"
          data-dock={card.side}
          data-dragging={card.dragging ? "1" : "0"}
          style={{ left: card.left, top: edges.top, bottom: edges.bottom }}
          onPointerDown={card.onPointerDown}
        >
          <div className="island-card-header">
            <strong>Pelloch</strong>
            {hasUserMessage && (
              <button
                type="button"
                className="island-icon-button"
                title="Refresh"
                onClick={() => void island.rerun()}
                data-affordance-id="agent-island-refresh"
                data-affordance-label="Refresh - re-run the last request against the current screen"
                data-affordance-action="click"
              >
                ↻
              </button>
            )}
            <CloseButton onClose={() => void close()} />
          </div>
          <IslandContextPreview island={island} />
          <div className="island-messages" data-component="IslandMessages" ref={listRef}>
            {messages.map((m, i) => (
              <IslandMessageView key={i} role={m.role} content={m.content} />
            ))}
            {streaming && <IslandReply received={island.received} />}
            {island.proposal && !streaming && (
              <SummonButton
                summoning={island.summoning}
                companionReady={island.companionReady}
                onSummon={island.summon}
              />
            )}
          </div>
          <QuickCaptureComposer island={island} capture={capture} />
          <IslandInputRow
            island={island}
            coach={coach}
            capture={capture}
            inputRef={inputRef}
            onMinimise={notch.minimise}
            minimiseId="agent-island-collapse"
          />
        </div>
      </>
    );
  } else {
    main = (
      <>
        {pill.ghost && (
          <div
            className="island-drop-ghost"
            style={{ left: pill.ghost.x, bottom: pill.ghost.y, width: pill.ghost.width, height: pill.ghost.height }}
          />
        )}
        <div
          key="bar"
          className="island-bar-area"
          data-placed={pill.place ? "1" : "0"}
          data-dragging={pill.dragging ? "1" : "0"}
          style={pill.place ? { left: pill.place.x, bottom: pill.place.y } : undefined}
        >
          {island.stopNotice && <div className="island-stop-notice">{island.stopNotice}</div>}
          <IslandContextPreview island={island} />
          <QuickCaptureComposer island={island} capture={capture} />
          {coach.shown && messages.length === 0 && <CoachChecklist coach={coach} />}
          <div
            ref={barRef}
            className="island-root island-bar"
            data-component="IslandBar"
            onPointerDown={pill.onPointerDown}
          >
            <IslandInputRow
              island={island}
              coach={coach}
              capture={capture}
              inputRef={inputRef}
              onMinimise={notch.minimise}
              minimiseId="agent-island-minimize"
            />
            <CloseButton onClose={() => void close()} />
          </div>
        </div>
      </>
    );
  }

  let body;
  if (notch.minimised) {
    const tuck = notch.tuck;
    body = (
      <>
        {tuck && (
          <div
            className="island-tucking"
            aria-hidden
            style={{ "--tuck-x": `${tuck.dx}px`, "--tuck-y": `${tuck.dy}px` } as CSSProperties}
          >
            {main}
          </div>
        )}
        <IslandNotch peeking={notch.peeking} onRestore={notch.restore} />
      </>
    );
  } else {
    body = (
      <>
        {notch.leaving && <IslandNotch peeking={false} leaving onRestore={notch.restore} />}
        {main}
      </>
    );
  }

  return (
    <div
      className="island-page"
      data-component="IslandPage"
      data-deploying={island.deploying ? "1" : "0"}
      data-minimised={notch.minimised ? "1" : "0"}
    >
      {body}
    </div>
  );
}
