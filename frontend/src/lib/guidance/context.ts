/**
 * The guidance context of one moment: the cursor display's picture, the pointer on that display,
 * the installed applications and the application in front, gathered side by side.
 */
import { availableMonitors } from "../core/commands";
import { displayForPoint, type Monitor } from "./capture";
import type { AppContext, GuideContext } from "./guide-next";
import { readActiveAppContext, readCursorPosition, readInstalledApps } from "./native";
import type { PixelSource } from "./refine";
import { captureCursorDisplay } from "./screen-capture";

export interface CapturedContext extends GuideContext {
  signature: number[];
  /** The full-resolution picture, for refining a target's box. */
  full: PixelSource;
  appContext: AppContext;
}

/**
 * The context, or null when the screen could not be captured. `monitors` lists the displays as
 * the window framework reports them (by default the shell's list); without them the pointer's
 * place on its display is unknown and the display's size is the one the capture recorded.
 */
export async function captureContext(
  monitors: () => Promise<Monitor[]> = availableMonitors,
): Promise<CapturedContext | null> {
  const pointer = readCursorPosition();
  const display = pointer.then(async (point) => {
    try {
      return displayForPoint(await monitors(), point);
    } catch {
      return null;
    }
  });
  const [captured, point, rect, installedApps, appContext] = await Promise.all([
    captureCursorDisplay(),
    pointer,
    display,
    readInstalledApps(),
    readActiveAppContext(),
  ]);
  if (!captured) return null;
  const cursor =
    point && rect && rect.width > 0 && rect.height > 0
      ? { x: (point.x - rect.x) / rect.width, y: (point.y - rect.y) / rect.height }
      : null;
  return {
    screens: [captured.screen],
    signature: captured.signature,
    full: captured.full,
    cursor,
    display: rect ? { width: Math.round(rect.width), height: Math.round(rect.height) } : captured.display,
    installedApps,
    appContext,
  };
}
