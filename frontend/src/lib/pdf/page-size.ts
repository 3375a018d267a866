/**
 * The size a PDF page takes in the reader's column, and the canvas it is painted on. A page whose
 * size is not known yet takes a letter-sized place (8.5 by 11), so the column keeps its length.
 */

export const PLACEHOLDER_RATIO = 11 / 8.5;

/** Canvas pixels at most per page: a huge or very tall page is painted at a lower resolution. */
export const MAX_CANVAS_PIXELS = 16_777_216;

export interface PageBox {
  /** The page's width and height in PDF points. */
  width: number;
  height: number;
}

/** The page's height in the column, in CSS pixels. */
export function pageHeight(columnWidth: number, box: PageBox | null): number {
  const ratio = box && box.width > 0 && box.height > 0 ? box.height / box.width : PLACEHOLDER_RATIO;
  return Math.round(columnWidth * ratio);
}

/**
 * The scale from PDF points to canvas pixels: the column's width at the device pixel ratio,
 * lowered so that the canvas stays within `maxPixels`.
 */
export function canvasScale(columnWidth: number, box: PageBox, pixelRatio: number, maxPixels = MAX_CANVAS_PIXELS) {
  const scale = (columnWidth / box.width) * (pixelRatio > 0 ? pixelRatio : 1);
  const pixels = box.width * box.height * scale * scale;
  return pixels > maxPixels ? scale * Math.sqrt(maxPixels / pixels) : scale;
}
