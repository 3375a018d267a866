/**
 * The message list sticks to its end until the user wheels up. A new question, or scrolling back
 * to within 4 px of the end, makes it stick again. While it sticks, a new message is scrolled
 * into view smoothly and streamed text is kept in view at once.
 */
import { useEffect, useLayoutEffect, useRef, useState } from "react";

const BACK_AT_END_PX = 4;
const REACHED_END_PX = 1;

const distanceToEnd = (list: HTMLElement) => list.scrollHeight - list.scrollTop - list.clientHeight;

/** Answers the ref callback for the list element. */
export function useStickyScroll(
  messageCount: number,
  lastIsUser: boolean,
  streaming: boolean,
): (element: HTMLElement | null) => void {
  const [list, setList] = useState<HTMLElement | null>(null);
  const sticking = useRef(true);
  // Set while a smooth scroll the page started runs: its scroll events say nothing of the user.
  const ownScroll = useRef(false);
  const shownCount = useRef(messageCount);

  useEffect(() => {
    if (!list) return;
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY < 0) {
        sticking.current = false;
        ownScroll.current = false;
      }
    };
    const onScroll = () => {
      const rest = distanceToEnd(list);
      if (ownScroll.current) {
        if (rest <= REACHED_END_PX) ownScroll.current = false;
        return;
      }
      if (rest <= BACK_AT_END_PX) sticking.current = true;
    };
    list.addEventListener("wheel", onWheel, { passive: true });
    list.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      list.removeEventListener("wheel", onWheel);
      list.removeEventListener("scroll", onScroll);
    };
  }, [list]);

  useLayoutEffect(() => {
    if (messageCount === shownCount.current) return;
    const added = messageCount > shownCount.current;
    shownCount.current = messageCount;
    if (added && lastIsUser) sticking.current = true;
    const target = list;
    if (!added || !target || !sticking.current) return;
    if (distanceToEnd(target) <= REACHED_END_PX) return;
    ownScroll.current = true;
    target.scrollTo({ top: target.scrollHeight, behavior: "smooth" });
  }, [list, messageCount, lastIsUser]);

  // The streamed reply grows as it catches up with the text, so its growth is what is followed.
  useEffect(() => {
    if (!streaming || !list) return;
    const follow = () => {
      if (sticking.current) list.scrollTop = list.scrollHeight;
    };
    const observer = new MutationObserver(follow);
    observer.observe(list, { childList: true, subtree: true, characterData: true });
    return () => observer.disconnect();
  }, [list, streaming]);

  return setList;
}
