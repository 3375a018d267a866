/**
 * The page of the transparent, full-screen "agent-island" window: a floating chat bar, and once a
 * conversation starts a docked card, over whatever application the user summoned it from. Every
 * click outside the visible controls falls through to that application.
 */
import "./island.css";
import { useEffect, useRef } from "react";
import { liftSessionTokenForIsland } from "../../lib/session/native-token";
import { IslandContextPreview } from "./components/IslandContextPreview";
import { IslandInputRow } from "./components/IslandInputRow";
import { IslandNotch } from "./components/IslandNotch";
import { IslandMessageView, IslandReply } from "./components/IslandReply";
import { QuickCaptureComposer } from "./components/QuickCaptureComposer";
import { SummonButton } from "./components/SummonButton";
import { useClickThrough } from "./useClickThrough";
import { useIsland } from "./useIsland";
import { useNotch } from "./useNotch";
import { useQuickCapture } from "./useQuickCapture";

const FOCUS_RETRIES_MS = [0, 50, 150, 350];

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
  const notch = useNotch({ streaming: island.streaming, summoning: island.summoning });
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const listEnd = useRef<HTMLDivElement>(null);
  const { contextLoaded, messages, streaming, collapsed, close } = island;
  useClickThrough({ minimised: notch.minimised, onPeek: notch.setPeeking });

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

  useEffect(() => {
    listEnd.current?.scrollIntoView({ block: "end" });
  }, [messages, island.received]);

  let body;
  if (!contextLoaded) {
    body = <StatusCard text="Loading…" onClose={() => void close()} />;
  } else if (!island.context.userId) {
    body = (
      <StatusCard
        text="Please enable the Agent from within Orrivale first, then use the hotkey."
        onClose={() => void close()}
      />
    );
  } else if (notch.minimised) {
    body = <IslandNotch peeking={notch.peeking} onRestore={notch.restore} />;
  } else if ((messages.length > 0 || streaming) && !collapsed) {
    const lastUser = messages.some((m) => m.role === "user");
    body = (
      <div className="island-root island-card" data-component="IslandCard">
        <div className="island-card-header">
          <strong>Pelloch</strong>
          {lastUser && (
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
        <div className="island-messages" data-component="IslandMessages">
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
          <div ref={listEnd} />
        </div>
        <QuickCaptureComposer island={island} capture={capture} />
        <IslandInputRow
          island={island}
          capture={capture}
          inputRef={inputRef}
          onMinimise={notch.minimise}
          minimiseId="agent-island-collapse"
        />
      </div>
    );
  } else {
    body = (
      <div className="island-bar-area">
        {island.stopNotice && <div className="island-stop-notice">{island.stopNotice}</div>}
        <IslandContextPreview island={island} />
        <QuickCaptureComposer island={island} capture={capture} />
        <div className="island-root island-bar" data-component="IslandBar">
          <IslandInputRow
            island={island}
            capture={capture}
            inputRef={inputRef}
            onMinimise={notch.minimise}
            minimiseId="agent-island-minimize"
          />
          <CloseButton onClose={() => void close()} />
        </div>
      </div>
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
