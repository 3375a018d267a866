import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { enterLoading, initialLoadingScene, leaveLoading, snapshotSiblings } from "./loading-handoff";
import { PellochThinking } from "./PellochThinking";
import type { WorkState } from "./scene-bag";

export interface PellochLoadingProps {
  work?: WorkState;
  size?: number;
  /** The status name, worded by the screen ("Loading chats", "Opening the conversation"). */
  label?: string;
  /** The element that fades in when loading ends; by default the pane's newly shown siblings. */
  reveals?: RefObject<Element | null> | Element | null;
  className?: string;
}

/**
 * The standard full-pane loading state: the worker, centred. Successive loading states hand the
 * figure over to each other (see loading-handoff), so they read as one.
 */
export function PellochLoading({
  work = "searching",
  size = 96,
  label = "Loading",
  reveals,
  className,
}: PellochLoadingProps) {
  const pane = useRef<HTMLDivElement>(null);
  const [firstScene] = useState(() => initialLoadingScene(work));
  const revealsRef = useRef(reveals);
  revealsRef.current = reveals;

  useLayoutEffect(() => {
    const element = pane.current;
    const figure = element?.firstElementChild;
    if (!element || !(figure instanceof HTMLElement)) return;
    const shownBefore = snapshotSiblings(element);
    const stopEntrance = enterLoading(figure);
    return () => {
      const target = revealsRef.current;
      const revealed = target && "current" in target ? target.current : target;
      // Leave first: the copy must show the figure as it is now, even mid-entrance.
      leaveLoading(element, figure, shownBefore, revealed);
      stopEntrance();
    };
  }, []);

  return (
    <div
      ref={pane}
      className={className ? `pelloch-loading ${className}` : "pelloch-loading"}
      data-component="PellochLoading"
    >
      <PellochThinking state={work} firstScene={firstScene} size={size} label={label} />
    </div>
  );
}
