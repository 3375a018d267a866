/** What the shell's tours share about where the guide points. */
import type { GuideRect } from "../guide/placement";
import type { WindowSize } from "../shared/window-size";

/** The middle of the screen as a target: half the window's width, 44 % of its height. */
export function screenMiddle(view: WindowSize): GuideRect {
  return { left: view.width / 2, top: view.height * 0.44, width: 0, height: 0, radius: 0 };
}
