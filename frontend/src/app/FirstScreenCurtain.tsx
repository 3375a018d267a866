import { useEffect, useRef, useState } from "react";
import { markBootDone, markFirstScreen, hasVisibleLoading } from "../lib/core/readiness";
import { PellochLoading } from "../ui/figure";
import { prefersReducedMotion } from "../lib/shared/motion";
import { storageGet } from "../lib/core/safe-storage";
import { USER_ID_KEY } from "../lib/keys/storage-keys";
import { preloadScreenFamily } from "./screens";
import { whenIdle } from "../lib/shared/idle";

const IDLE_TIMEOUT_MS = 2_000;

export const QUIET_MS = 50;
export const CURTAIN_MAX_MS = 2_500;
const FADE_MS = 80;

type Phase = "up" | "lifting" | "gone";

/**
 * Covers the page until its first screen is ready: once the session is known, it lifts when
 * nothing has been loading for 50 ms, or 2,500 ms after it started checking.
 */
export function FirstScreenCurtain({ sessionKnown }: { sessionKnown: boolean }) {
  const [phase, setPhase] = useState<Phase>("up");
  const layer = useRef<HTMLDivElement>(null);

  // A returning user's chat is the likely first screen; a stranger's is the landing, which needs
  // none of the chat's code before the session read has answered.
  useEffect(() => {
    const path = window.location.pathname;
    if (storageGet(USER_ID_KEY) && (path === "/" || path.startsWith("/chat")))
      preloadScreenFamily("chat").catch(() => undefined);
  }, []);

  useEffect(() => {
    if (!sessionKnown || phase !== "up") return;
    const began = performance.now();
    let quietSince: number | null = null;
    let frame = 0;
    let dirty = true;
    const observer = new MutationObserver(() => {
      dirty = true;
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    const check = () => {
      const now = performance.now();
      if (dirty) {
        dirty = false;
        const loading = hasVisibleLoading(layer.current);
        quietSince = loading ? null : (quietSince ?? now);
      }
      if ((quietSince !== null && now - quietSince >= QUIET_MS) || now - began >= CURTAIN_MAX_MS) {
        setPhase("lifting");
        return;
      }
      frame = requestAnimationFrame(check);
    };
    frame = requestAnimationFrame(check);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, [sessionKnown, phase]);

  useEffect(() => {
    if (phase !== "lifting") return;
    markFirstScreen();
    const timer = setTimeout(
      () => {
        setPhase("gone");
        markBootDone();
        // The likely next screens load once the first one has had its frames.
        whenIdle(
          () => {
            preloadScreenFamily("community").catch(() => undefined);
            preloadScreenFamily("chat").catch(() => undefined);
          },
          { timeoutMs: IDLE_TIMEOUT_MS },
        );
      },
      prefersReducedMotion() ? 0 : FADE_MS,
    );
    return () => clearTimeout(timer);
  }, [phase]);

  if (phase === "gone") return null;
  return (
    <div
      ref={layer}
      data-component="FirstScreenCurtain"
      data-phase={phase}
      className="fixed inset-0 z-[200] flex items-center justify-center bg-(--color-background-primary)"
      style={{
        opacity: phase === "lifting" ? 0 : 1,
        transition: prefersReducedMotion() ? undefined : `opacity ${FADE_MS}ms ease-out`,
      }}
    >
      <PellochLoading label="Loading Orrivale" />
    </div>
  );
}
