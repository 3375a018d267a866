/**
 * Where the coach's menu and dock sit in the companion window (page pixels). The window covers
 * the display, so a target region (fractions of the display) maps onto the window's size.
 */
import type { Region } from "../../../lib/guidance/region";

export const MENU_WIDTH = 296;
const EDGE = 8;
const MENU_OFFSET_X = 30;
const MENU_OFFSET_Y = 6;
const MENU_FLIP_GAP = 16;
const MENU_ROOM_Y = 420;
const DOCK_WIDTH = 280;
const DOCK_HEIGHT = 44;
const DOCK_FLIP_X = 260;
const DOCK_FLIP_Y = 220;
const DOCK_LEFT_SHIFT = 225;

export interface Place {
  left: number;
  top: number;
}

/** The help menu beside a ghost at (gx, gy): to its right, or to its left when it would not fit. */
export function menuPlace(gx: number, gy: number, width: number, height: number): Place {
  const left =
    gx + MENU_OFFSET_X + MENU_WIDTH > width ? Math.max(EDGE, gx - MENU_WIDTH - MENU_FLIP_GAP) : gx + MENU_OFFSET_X;
  const top = Math.max(EDGE, Math.min(gy + MENU_OFFSET_Y, height - MENU_ROOM_Y));
  return { left, top };
}

/**
 * The dock beside the target: at the middle of its right edge, moved to the left of that point
 * near the window's right side and above it near the bottom, always inside the window.
 */
export function dockPlace(region: Region, width: number, height: number): Place {
  const x = (region.x + region.w) * width;
  const y = (region.y + region.h / 2) * height;
  const left = x + 1 > width - DOCK_FLIP_X ? x - 1 - DOCK_LEFT_SHIFT : x + 1;
  const top =
    y > height - DOCK_FLIP_Y ? Math.max(EDGE, y - 12 - DOCK_HEIGHT) : Math.min(y + 21, height - DOCK_HEIGHT - EDGE);
  return { left: Math.max(EDGE, Math.min(left, width - DOCK_WIDTH - EDGE)), top };
}
