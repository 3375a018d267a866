/**
 * A path's cover flying from the library card that was pressed to the edition spread's cover.
 * The card notes the press (where its cover was, which picture it showed); the spread, when it
 * opens, takes the note once: only a press in the last 900 ms, on a window at least 1024 px wide
 * and without reduced motion, makes the flight.
 */
import { EASE_OUT, prefersReducedMotion, supportsWebAnimations } from "../shared/motion";

export const COVER_FLIGHT_WINDOW_MS = 900;
export const COVER_FLIGHT_MS = 480;
export const COVER_FLIGHT_MIN_WIDTH_PX = 1024;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface CoverPress {
  pathId: string;
  from: Box;
  imageUrl: string | null;
  at: number;
}

let lastPress: CoverPress | null = null;

/** The card's cover as it stood when the card was pressed. */
export function noteCoverPress(pathId: string, cover: Element, imageUrl: string | null, at = performance.now()): void {
  const r = cover.getBoundingClientRect();
  lastPress = { pathId, from: { left: r.left, top: r.top, width: r.width, height: r.height }, imageUrl, at };
}

/** The press to fly from, if it may; the note is spent either way once its path opens. */
export function takeCoverPress(
  pathId: string,
  { now, width, reducedMotion }: { now: number; width: number; reducedMotion: boolean },
): CoverPress | null {
  const press = lastPress;
  if (!press || press.pathId !== pathId) return null;
  lastPress = null;
  if (now - press.at > COVER_FLIGHT_WINDOW_MS || now < press.at) return null;
  if (width < COVER_FLIGHT_MIN_WIDTH_PX || reducedMotion) return null;
  if (press.from.width <= 0 || press.from.height <= 0) return null;
  return press;
}

const px = (box: Box) => ({
  left: `${box.left}px`,
  top: `${box.top}px`,
  width: `${box.width}px`,
  height: `${box.height}px`,
});

/**
 * The copy's frames: its box moves and resizes (rather than scales), so the picture is cropped
 * anew on the way from the card's wide strip to the book's tall cover instead of squashed.
 */
export function flightFrames(from: Box, to: Box): Keyframe[] {
  return [px(from), px(to)];
}

/**
 * Flies a copy of the card's cover onto `target`, which stays hidden until the copy lands.
 * Returns a cancel that removes the copy and shows the target at once.
 */
export function flyCover(press: CoverPress, target: HTMLElement): () => void {
  const show = () => {
    target.style.removeProperty("visibility");
  };
  const r = target.getBoundingClientRect();
  if (!supportsWebAnimations() || r.width <= 0 || r.height <= 0) return () => {};
  const to: Box = { left: r.left, top: r.top, width: r.width, height: r.height };
  const copy = document.createElement("div");
  copy.dataset.part = "cover-flight";
  copy.setAttribute("aria-hidden", "true");
  Object.assign(copy.style, {
    position: "fixed",
    left: `${to.left}px`,
    top: `${to.top}px`,
    width: `${to.width}px`,
    height: `${to.height}px`,
    pointerEvents: "none",
    zIndex: "60",
    borderRadius: "4px",
    backgroundColor: "var(--color-background-secondary)",
    backgroundSize: "cover",
    backgroundPosition: "center",
    boxShadow: "0 12px 32px rgb(0 0 0 / 0.25)",
  });
  if (press.imageUrl) copy.style.backgroundImage = `url(${JSON.stringify(press.imageUrl)})`;
  target.style.visibility = "hidden";
  document.body.append(copy);
  const animation = copy.animate(flightFrames(press.from, to), {
    duration: COVER_FLIGHT_MS,
    easing: EASE_OUT,
  });
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    copy.remove();
    show();
  };
  animation.onfinish = finish;
  animation.oncancel = finish;
  return () => {
    animation.cancel();
    finish();
  };
}

/** What the spread asks when it opens: the press to fly from under this window's conditions. */
export function coverPressFor(pathId: string): CoverPress | null {
  return takeCoverPress(pathId, {
    now: performance.now(),
    width: window.innerWidth,
    reducedMotion: prefersReducedMotion(),
  });
}
