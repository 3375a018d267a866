/**
 * The hand-off between full-pane loading states, so that one loading state followed by another
 * reads as one continuous figure, and the content that replaces a loading state arrives softly.
 *
 * - A new loading figure takes the scene of the first visible loading figure on the page, else of
 *   the fading copy, else chooses afresh.
 * - A loading figure removed while visible leaves a frozen copy in its place that fades out over
 *   180 ms; unless another loading figure takes over meanwhile, the content that replaced it
 *   fades in.
 * - A loading figure mounted while a copy fades takes over: the copy goes at once and the new
 *   figure slides from where the copy was. Otherwise a new figure makes a small entrance.
 *
 * The fading copy is shared by the whole page: there is at most one.
 */
import { prefersReducedMotion } from "../../lib/shared/motion";
import { isWorkState, sceneBags, type SceneId, type WorkState } from "./scene-bag";

const COPY_FADE_MS = 180;
const REVEAL_MS = 240;
const REVEAL_EASING = "cubic-bezier(0.22, 1, 0.36, 1)";
const SLIDE_MS = 320;
const ENTER_DELAY_MS = 180;
const ENTER_MS = 420;
const ENTER_EASING = "cubic-bezier(0.34, 1.56, 0.64, 1)";
const VISIBLE_OPACITY = 0.05;

export const LOADING_SELECTOR = '[data-component="PellochLoading"]';
const COPY_ATTR = "data-loading-copy";

interface FadingCopy {
  element: HTMLElement;
  scene: SceneId | null;
  center: { x: number; y: number };
}

let fading: FadingCopy | null = null;

function isVisible(element: Element): boolean {
  if (element.getClientRects().length === 0) return false;
  let opacity = 1;
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.visibility === "hidden" || style.display === "none") return false;
    opacity *= Number(style.opacity || "1");
  }
  return opacity >= VISIBLE_OPACITY;
}

function sceneShownIn(element: Element): SceneId | null {
  const value = element.querySelector("[data-scene]")?.getAttribute("data-scene");
  return value ? (value as SceneId) : null;
}

/** The scene a new loading figure starts with. */
export function initialLoadingScene(work: WorkState): SceneId {
  for (const pane of Array.from(document.querySelectorAll(LOADING_SELECTOR))) {
    if (pane.hasAttribute(COPY_ATTR) || !isVisible(pane)) continue;
    const scene = sceneShownIn(pane);
    if (scene) return scene;
  }
  if (fading?.scene) return fading.scene;
  return sceneBags.next(isWorkState(work) ? work : "searching", null);
}

/** Which siblings of a pane were showing while it loaded, to reveal the others afterwards. */
export function snapshotSiblings(pane: Element): Set<Element> {
  const shown = new Set<Element>();
  for (const sibling of Array.from(pane.parentElement?.children ?? [])) {
    if (sibling !== pane && isVisible(sibling)) shown.add(sibling);
  }
  return shown;
}

function centerOf(rect: DOMRect): { x: number; y: number } {
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

function removeCopy(): void {
  fading?.element.remove();
  fading = null;
}

/** A copy of the figure, fixed where it was, every moving part held where it is now. */
function frozenCopy(figure: HTMLElement, rect: DOMRect): HTMLElement {
  const copy = figure.cloneNode(true) as HTMLElement;
  const originals = [figure, ...Array.from(figure.querySelectorAll<Element>("*"))];
  const copies = [copy, ...Array.from(copy.querySelectorAll<Element>("*"))];
  originals.forEach((original, i) => {
    if (original.getAnimations().length === 0) return;
    const computed = getComputedStyle(original);
    const target = (copies[i] as HTMLElement | SVGElement).style;
    target.animation = "none";
    target.transform = computed.transform;
    target.opacity = computed.opacity;
    target.strokeDashoffset = computed.strokeDashoffset;
  });
  Object.assign(copy.style, {
    position: "fixed",
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    margin: "0",
    zIndex: "60",
    pointerEvents: "none",
  });
  copy.setAttribute("aria-hidden", "true");
  copy.removeAttribute("role");
  // The copy is decoration: nothing that looks for the figure by name may find it.
  for (const node of [copy, ...Array.from(copy.querySelectorAll("[data-component]"))])
    node.removeAttribute("data-component");
  copy.setAttribute(COPY_ATTR, "");
  return copy;
}

function reveal(element: Element): void {
  if (!(element instanceof HTMLElement) && !(element instanceof SVGElement)) return;
  if (typeof element.animate !== "function") return;
  const rise = !prefersReducedMotion() && getComputedStyle(element).transform === "none";
  element.animate(
    rise
      ? [
          { opacity: 0, transform: "translateY(6px)" },
          { opacity: 1, transform: "none" },
        ]
      : [{ opacity: 0 }, { opacity: 1 }],
    { duration: REVEAL_MS, easing: REVEAL_EASING },
  );
}

/**
 * A loading pane is going away (called before it leaves the document). `figure` is the element
 * that moves; `shownBefore` the siblings that were visible while it loaded; `reveals` the
 * content to fade in, if the screen names it.
 */
export function leaveLoading(
  pane: HTMLElement,
  figure: HTMLElement,
  shownBefore: Set<Element>,
  reveals?: Element | null,
): void {
  if (!isVisible(figure)) return;
  const rect = figure.getBoundingClientRect();
  removeCopy();
  const copy = frozenCopy(figure, rect);
  document.body.appendChild(copy);
  const record: FadingCopy = { element: copy, scene: sceneShownIn(figure), center: centerOf(rect) };
  fading = record;
  const done = () => {
    if (fading === record) fading = null;
    copy.remove();
  };
  if (typeof copy.animate === "function") {
    const motion = prefersReducedMotion() ? "none" : "translateY(-6px) scale(0.94)";
    const fade = copy.animate(
      [
        { opacity: 1, transform: "none" },
        { opacity: 0, transform: motion },
      ],
      { duration: COPY_FADE_MS, easing: "ease-in", fill: "forwards" },
    );
    fade.finished.then(done, done);
  } else {
    setTimeout(done, COPY_FADE_MS);
  }

  const parent = pane.parentElement;
  queueMicrotask(() => {
    if (fading !== record) return; // another loading figure took over
    if (reveals) {
      reveal(reveals);
      return;
    }
    for (const sibling of Array.from(parent?.children ?? [])) {
      if (sibling === pane || shownBefore.has(sibling) || !isVisible(sibling)) continue;
      reveal(sibling);
    }
  });
}

/** A loading figure has just been placed; answers the function that stops its entrance. */
export function enterLoading(figure: HTMLElement): () => void {
  const reduced = prefersReducedMotion();
  if (fading) {
    const from = fading.center;
    removeCopy();
    const to = centerOf(figure.getBoundingClientRect());
    const dx = from.x - to.x;
    const dy = from.y - to.y;
    if (!reduced && (Math.abs(dx) >= 1 || Math.abs(dy) >= 1) && typeof figure.animate === "function") {
      figure.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: "none" }], {
        duration: SLIDE_MS,
        easing: REVEAL_EASING,
      });
    }
    return () => {};
  }
  if (reduced || typeof figure.animate !== "function") {
    figure.style.visibility = "hidden";
    const timer = setTimeout(() => (figure.style.visibility = ""), ENTER_DELAY_MS);
    return () => {
      clearTimeout(timer);
      figure.style.visibility = "";
    };
  }
  const entrance = figure.animate(
    [
      { opacity: 0, transform: "translateY(10px) scale(0.86)" },
      { opacity: 1, transform: "none" },
    ],
    { duration: ENTER_MS, delay: ENTER_DELAY_MS, easing: ENTER_EASING, fill: "backwards" },
  );
  return () => entrance.cancel();
}
