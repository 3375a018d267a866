/**
 * Readiness signals shared with the web shell: the first screen has drawn, and start-up is done.
 * The waiting functions resolve at the signal or after the given time, whichever comes first.
 */

/** The boot-done wait used across the pages. */
export const BOOT_DONE_WAIT_MS = 2_500;

function signal() {
  let fire!: () => void;
  let fired = false;
  const promise = new Promise<void>((resolve) => {
    fire = () => {
      fired = true;
      resolve();
    };
  });
  return {
    fire: () => fire(),
    isFired: () => fired,
    within(ms: number): Promise<void> {
      if (fired) return Promise.resolve();
      return new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, ms);
        void promise.then(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    },
  };
}

const firstScreen = signal();
const bootDone = signal();

export const markFirstScreen = (): void => firstScreen.fire();
export const afterFirstScreen = (ms: number): Promise<void> => firstScreen.within(ms);
export const markBootDone = (): void => bootDone.fire();
export const isBootDone = (): boolean => bootDone.isFired();
export const afterBootDone = (ms: number): Promise<void> => bootDone.within(ms);

/** The attribute a screen puts on an element while its first data loads. */
export const BOOT_PENDING_ATTR = "data-boot-pending";

function isVisible(el: Element): boolean {
  if (el.closest("[inert]")) return false;
  const html = el as HTMLElement;
  if (typeof html.getClientRects === "function" && html.getClientRects().length === 0) return false;
  const style = window.getComputedStyle(html);
  return style.visibility !== "hidden" && style.display !== "none";
}

/** Whether a loading marker shows anywhere outside `outside` and outside inert regions. */
export function hasVisibleLoading(outside?: Element | null, root: ParentNode = document): boolean {
  const markers = root.querySelectorAll(`[${BOOT_PENDING_ATTR}], [data-component="PellochLoading"]`);
  for (const el of markers) {
    if (outside && outside.contains(el)) continue;
    if (isVisible(el)) return true;
  }
  return false;
}

/**
 * Calls `onChange` with the probe's answer now and again after each change of the document
 * (never on a timer). Returns the function that stops watching.
 */
export function watchVisibleLoading(onChange: (loading: boolean) => void, outside?: Element | null): () => void {
  let last = hasVisibleLoading(outside);
  onChange(last);
  const observer = new MutationObserver(() => {
    const now = hasVisibleLoading(outside);
    if (now !== last) {
      last = now;
      onChange(now);
    }
  });
  observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
  return () => observer.disconnect();
}
