/**
 * Switching between the light and the dark theme on the root element. The entry page's boot
 * script paints the stored theme before the first frame with the same rules; this module takes
 * over once the application has mounted.
 *
 * A switch the user started with a click is revealed from that point by a growing circle; any
 * other animated switch cross-fades; without animation, under reduced motion, or where the
 * engine has no view transitions (WebKitGTK among them) the switch is instant.
 */
import type { Theme } from "../stores/ui-store";
import { prefersReducedMotion } from "../shared/motion";

export type ResolvedTheme = "light" | "dark";

const THEME_COLORS: Record<ResolvedTheme, string> = { light: "#fefefd", dark: "#2e2e2e" };
/** A click counts as the cause of a switch for this long. */
const ORIGIN_WINDOW_MS = 1_500;

/** The browser theme colour of a theme. */
export function themeColor(theme: ResolvedTheme): string {
  return THEME_COLORS[theme];
}

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

/**
 * A visitor (nobody stored) on an invite address walks the poster street, which is always paper:
 * the boot script paints it light, and the theme stays light while the visit lasts.
 */
export function isPosterStreetVisit(
  location: { pathname: string; search: string },
  storedUserId: string | null,
): boolean {
  const invite = /^\/join\/.+/.test(location.pathname) || new URLSearchParams(location.search).has("i");
  return invite && storedUserId === null;
}

/** "dark" or "light" from the stored choice and whether the system prefers dark. */
export function resolvedTheme(theme: Theme, systemPrefersDark: boolean): ResolvedTheme {
  if (theme === "dark" || theme === "light") return theme;
  return systemPrefersDark ? "dark" : "light";
}

let origin: { x: number; y: number; at: number } | null = null;

/** Records the point of the click that is about to change the theme. */
export function rememberThemeOrigin(x: number, y: number): void {
  origin = { x, y, at: Date.now() };
}

function takeOrigin(): { x: number; y: number } | null {
  const recorded = origin;
  origin = null;
  return recorded && Date.now() - recorded.at < ORIGIN_WINDOW_MS ? recorded : null;
}

function switchTheme(theme: ResolvedTheme): void {
  const root = document.documentElement;
  root.classList.add("theme-switching");
  root.classList.toggle("dark-mode", theme === "dark");
  root.style.colorScheme = theme;
  document.querySelector('meta[name="theme-color"]')?.setAttribute("content", themeColor(theme));
  // Style must settle with transitions off before they come back.
  void getComputedStyle(root).color;
  requestAnimationFrame(() => root.classList.remove("theme-switching"));
}

interface ViewTransitionLike {
  finished: Promise<void>;
}

type StartViewTransition = (update: () => void) => ViewTransitionLike;

let transitionCount = 0;

export function applyTheme(theme: ResolvedTheme, animate: boolean): void {
  const root = document.documentElement;
  if (root.classList.contains("dark-mode") === (theme === "dark") && root.style.colorScheme === theme) return;
  const click = takeOrigin();
  const start = (document as Document & { startViewTransition?: StartViewTransition }).startViewTransition;
  if (!animate || prefersReducedMotion() || typeof start !== "function") {
    switchTheme(theme);
    return;
  }
  const mine = ++transitionCount;
  if (click) {
    const radius = Math.hypot(
      Math.max(click.x, window.innerWidth - click.x),
      Math.max(click.y, window.innerHeight - click.y),
    );
    root.style.setProperty("--theme-reveal-x", `${click.x}px`);
    root.style.setProperty("--theme-reveal-y", `${click.y}px`);
    root.style.setProperty("--theme-reveal-r", `${radius}px`);
  }
  root.dataset.themeTransition = click ? "reveal" : "fade";
  const transition = start.call(document, () => switchTheme(theme));
  const done = () => {
    if (mine !== transitionCount) return;
    delete root.dataset.themeTransition;
    for (const name of ["--theme-reveal-x", "--theme-reveal-y", "--theme-reveal-r"]) root.style.removeProperty(name);
  };
  transition.finished.then(done, done);
}
