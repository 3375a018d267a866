/**
 * The display under the pointer as one guidance turn sends it: the native capture's picture of
 * that display, re-encoded as a JPEG of the size `fitCaptureSize` allows, its change signature,
 * and the full picture kept for refining a target's box.
 */
import { invoke } from "../core/bridge";
import { DEFAULT_LONGEST_SIDE, fitCaptureSize, SIGNATURE_SIDE, signatureOf } from "./capture";
import type { GuideScreen } from "./guide-next";
import type { PixelSource } from "./refine";

/** One display in `capture_screen_only`'s answer. */
interface NativeScreen {
  index: number;
  base64: string;
  width: number;
  height: number;
  is_cursor_display: boolean;
}

export interface CapturedDisplay {
  screen: GuideScreen;
  signature: number[];
  /** The picture at its own size, read a rectangle at a time. */
  full: PixelSource;
  /** The display's size as the capture recorded it, when it did. */
  display: { width: number; height: number } | null;
}

function canvas(width: number, height: number, readOften = false): CanvasRenderingContext2D {
  const element = document.createElement("canvas");
  element.width = width;
  element.height = height;
  const context = element.getContext("2d", readOften ? { willReadFrequently: true } : undefined);
  if (!context) throw new Error("no 2d context");
  return context;
}

async function decodePng(base64: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = `data:image/png;base64,${base64}`;
  try {
    await image.decode();
  } catch {
    throw new Error("screenshot decode failed");
  }
  if (!image.naturalWidth || !image.naturalHeight) throw new Error("screenshot decode failed");
  return image;
}

/**
 * The cursor display's picture (the first one when none is flagged), or null when the capture
 * fails, holds no display or does not decode.
 */
export async function captureCursorDisplay(longestSide = DEFAULT_LONGEST_SIDE): Promise<CapturedDisplay | null> {
  try {
    const answer = await invoke<{ screens?: NativeScreen[] }>("capture_screen_only");
    const screens = Array.isArray(answer?.screens) ? answer.screens : [];
    const chosen = screens.find((s) => s.is_cursor_display) ?? screens[0];
    if (!chosen || typeof chosen.base64 !== "string") return null;
    const image = await decodePng(chosen.base64);
    const width = image.naturalWidth;
    const height = image.naturalHeight;

    const size = fitCaptureSize(width, height, longestSide);
    const sent = canvas(size.width, size.height);
    sent.drawImage(image, 0, 0, size.width, size.height);
    const b64 = sent.canvas.toDataURL("image/jpeg", 0.9).replace(/^data:image\/jpeg;base64,/, "");

    const small = canvas(SIGNATURE_SIDE, SIGNATURE_SIDE, true);
    small.drawImage(image, 0, 0, SIGNATURE_SIDE, SIGNATURE_SIDE);
    const signature = signatureOf(small.getImageData(0, 0, SIGNATURE_SIDE, SIGNATURE_SIDE).data);

    const whole = canvas(width, height, true);
    whole.drawImage(image, 0, 0);
    const full: PixelSource = {
      width,
      height,
      read(left, top, w, h) {
        try {
          const pixels = whole.getImageData(left, top, w, h);
          return { data: pixels.data, width: pixels.width, height: pixels.height };
        } catch {
          return null;
        }
      },
    };
    return {
      screen: { b64, width: size.width, height: size.height, index: chosen.index, isCursorDisplay: true },
      signature,
      full,
      display: chosen.width > 0 && chosen.height > 0 ? { width: chosen.width, height: chosen.height } : null,
    };
  } catch (error) {
    console.warn("[Capture] The cursor display could not be captured:", error);
    return null;
  }
}
