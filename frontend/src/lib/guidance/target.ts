/**
 * Where a guidance turn's target really is: the native accessibility search by the target's label
 * and the text-recognition search on the turn's screenshot, each mapped to a display-normalised
 * region and checked against the model's own rough region. Every failure keeps the model's region.
 */
import type { AxElementAnswer, OcrElementAnswer } from "../core/commands";
import { normalizeRegion, type DisplayRect, type Region } from "./region";

export interface TargetSearches {
  findAxElement(target: string): Promise<AxElementAnswer>;
  findOcrElement(target: string, imageBase64: string): Promise<OcrElementAnswer>;
  /** The display under the pointer (logical points), or null when it cannot be told. */
  pointerDisplay(): Promise<DisplayRect | null>;
}

type Box = { x: number; y: number; w: number; h: number };

function foundBox(answer: AxElementAnswer | OcrElementAnswer | undefined): Box | undefined {
  if (!answer || answer.ok !== true || answer.found !== true) return undefined;
  const { x, y, w, h } = answer as Record<string, unknown>;
  if (![x, y, w, h].every((n) => typeof n === "number" && Number.isFinite(n))) return undefined;
  return { x, y, w, h } as Box;
}

/**
 * Whether the region's centre lies in the model region grown on each side by its own width and
 * height (at least 0.02), clipped to the unit square. Without a model region any place will do.
 */
function nearModel(region: Region, model: Region | null): boolean {
  if (!model) return true;
  const growX = Math.max(model.w, 0.02);
  const growY = Math.max(model.h, 0.02);
  const left = Math.max(0, model.x - growX);
  const top = Math.max(0, model.y - growY);
  const right = Math.min(1, model.x + model.w + growX);
  const bottom = Math.min(1, model.y + model.h + growY);
  const cx = region.x + region.w / 2;
  const cy = region.y + region.h / 2;
  return cx >= left && cx <= right && cy >= top && cy <= bottom;
}

async function settle<T>(promise: () => Promise<T>): Promise<T | undefined> {
  try {
    return await promise();
  } catch {
    return undefined;
  }
}

/** The accessibility search's element as a region of the pointer's display, else the model's. */
export async function findAxTarget(
  label: string | null | undefined,
  model: Region | null,
  searches: TargetSearches,
): Promise<Region | null> {
  if (!label) return model;
  const box = foundBox(await settle(() => searches.findAxElement(label)));
  if (!box) return model;
  const display = await settle(() => searches.pointerDisplay());
  if (!display || !(display.width > 0) || !(display.height > 0)) return model;
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  const onDisplay =
    cx >= display.x && cx < display.x + display.width && cy >= display.y && cy < display.y + display.height;
  if (!onDisplay) return model;
  const region = normalizeRegion({
    x: (box.x - display.x) / display.width,
    y: (box.y - display.y) / display.height,
    w: box.w / display.width,
    h: box.h / display.height,
  });
  if (!region || !nearModel(region, model)) return model;
  return region;
}

/** The text-recognition search's line on the screenshot as a region, else the model's. */
export async function findOcrTarget(
  label: string | null | undefined,
  jpegBase64: string | null | undefined,
  model: Region | null,
  searches: TargetSearches,
): Promise<Region | null> {
  if (!label || !jpegBase64) return model;
  const box = foundBox(await settle(() => searches.findOcrElement(label, jpegBase64)));
  const region = box ? normalizeRegion(box) : undefined;
  if (!region || !nearModel(region, model)) return model;
  return region;
}
