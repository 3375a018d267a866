import { useLayoutEffect, useRef, useState } from "react";
import { probeGround, watchGround, type Ground } from "./ground-probe";
import { PellochAtWork } from "./PellochAtWork";
import type { SceneId, WorkState } from "./scene-bag";

export interface PellochThinkingProps {
  state?: WorkState;
  firstScene?: SceneId;
  size?: number;
  label?: string;
  className?: string;
}

/**
 * The worker as a live status ("Pelloch is thinking"), drawn in the colours of whatever lies
 * behind it, and redrawn when the theme or an edition changes that.
 */
export function PellochThinking({
  state,
  firstScene,
  size = 36,
  label = "Pelloch is thinking",
  className,
}: PellochThinkingProps) {
  const wrapper = useRef<HTMLSpanElement>(null);
  const [ground, setGround] = useState<Ground | null>(null);

  useLayoutEffect(() => {
    const element = wrapper.current;
    if (!element) return;
    const probe = () => {
      const next = probeGround(element);
      setGround((previous) =>
        previous && previous.ink === next.ink && previous.ground === next.ground ? previous : next,
      );
    };
    probe();
    return watchGround(probe);
  }, []);

  return (
    <span
      ref={wrapper}
      className={className ? `inline-flex ${className}` : "inline-flex"}
      role="status"
      aria-label={label}
      data-component="PellochThinking"
      data-ink={ground?.ink}
    >
      <PellochAtWork state={state} firstScene={firstScene} size={size} ink={ground?.ink} ground={ground?.ground} />
    </span>
  );
}
