/**
 * The edition look of a path: on for a path with its own title and a cover picture. Its spread
 * shows an imprint and a volume number drawn from the path id, and, in the page margins, the
 * path's spot pictures scattered in a layout seeded by the id (the same every visit).
 */
import { imprintAt } from "../covers/imprint-book";
import { fnv1a, seededRandom } from "../covers/random";
import type { LearningPathRecord } from "./records";

export function editionOn(path: Pick<LearningPathRecord, "display_title" | "cover_image_url">): boolean {
  return !!path.display_title?.trim() && !!path.cover_image_url;
}

/** The imprint's name and the volume number on the spread. */
export function editionImprint(pathId: string): { label: string; volume: number } {
  const hash = fnv1a(pathId);
  return { label: `${imprintAt(hash).category} Editions`, volume: (hash % 997) + 1 };
}

/** The page's content column and the navigation beside it. */
export const BACKDROP_COLUMN_PX = 1108;
export const BACKDROP_NAV_PX = 216;
export const BACKDROP_ROW_PX = 380;
const TOP_AND_BOTTOM_PX = 120;
const MIN_FIT_PX = 32;
const MIN_IMAGE_PX = 110;
const MAX_IMAGE_PX = 220;
const MAX_TURN_DEG = 18;

export interface BackdropPlacement {
  url: string;
  side: "left" | "right";
  left: number;
  top: number;
  width: number;
  rotate: number;
}

/**
 * Where the spot pictures go in a window of `width` × `height`: per margin as many rows as fit in
 * (height − 120) / 380 (at least one), a picture of 110 to 220 px (no wider than its margin) at a
 * random place in its row, turned up to ±18°; a margin narrower than 32 px gets none.
 */
export function backdropLayout(
  pathId: string,
  urls: readonly string[],
  width: number,
  height: number,
  dockWidth = 0,
): BackdropPlacement[] {
  if (urls.length === 0) return [];
  const random = seededRandom(fnv1a(`backdrop:${pathId}`));
  const used = BACKDROP_COLUMN_PX + BACKDROP_NAV_PX + dockWidth;
  const margin = Math.floor((width - used) / 2);
  const rows = Math.max(1, Math.floor((height - TOP_AND_BOTTOM_PX) / BACKDROP_ROW_PX));
  const rowHeight = Math.max(0, height - TOP_AND_BOTTOM_PX) / rows;
  const placements: BackdropPlacement[] = [];
  let next = 0;
  for (const side of ["left", "right"] as const) {
    const start = side === "left" ? BACKDROP_NAV_PX + dockWidth : width - margin;
    for (let row = 0; row < rows; row++) {
      // Each slot draws its numbers whether or not it is drawn, so one narrow margin does not
      // reshuffle the other.
      const size = MIN_IMAGE_PX + random() * (MAX_IMAGE_PX - MIN_IMAGE_PX);
      const x = random();
      const y = random();
      const turn = (random() * 2 - 1) * MAX_TURN_DEG;
      if (margin < MIN_FIT_PX) continue;
      const w = Math.min(size, margin);
      placements.push({
        url: urls[next++ % urls.length]!,
        side,
        left: Math.round(start + x * (margin - w)),
        top: Math.round(TOP_AND_BOTTOM_PX / 2 + row * rowHeight + y * Math.max(0, rowHeight - w)),
        width: Math.round(w),
        rotate: Math.round(turn * 10) / 10,
      });
    }
  }
  return placements;
}
