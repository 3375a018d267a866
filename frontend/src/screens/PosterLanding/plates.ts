/**
 * Prints a concept's art plates on canvases, one plate at a time, each after the page's next
 * message tick so a wall of posters never holds a frame. Masks are kept by source, size and
 * settings; a picture that cannot be read (missing, or from another origin without leave to read
 * it) fails with "No image at …" and is tried again the next time.
 */
import {
  adjust,
  drawMask,
  fieldCoverage,
  hexColour,
  pictureCoverage,
  screenMask,
  type Coverage,
  type Palette,
  type Plate,
} from "../../lib/posters";

const masks = new Map<string, Uint8Array>();
const MAX_KEPT = 200;
let queue: Promise<unknown> = Promise.resolve();

const nextTick = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });

async function pictureMap(url: string, channel: Parameters<typeof pictureCoverage>[3], w: number, h: number) {
  const image = new Image();
  image.crossOrigin = "anonymous";
  image.src = url;
  try {
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(image, 0, 0, w, h);
    // A picture that taints the canvas throws here: it counts as a failed picture.
    return pictureCoverage(ctx.getImageData(0, 0, w, h).data, w, h, channel);
  } catch {
    throw new Error(`No image at ${url}`);
  }
}

export function inkOf(ink: string, palette: Palette): string {
  return ink === "ink" || ink === "a" || ink === "b" || ink === "paper" ? palette[ink] : ink;
}

/** Prints one plate on the canvas (sized by the caller); resolves when drawn. */
export function printPlate(canvas: HTMLCanvasElement, plate: Plate, palette: Palette, seed: number): Promise<void> {
  const w = canvas.width;
  const h = canvas.height;
  const key = JSON.stringify([plate.source, w, h, plate.plate, plate.contrast, plate.gamma, plate.tone, seed]);
  const run = async () => {
    await nextTick();
    let mask = masks.get(key);
    if (!mask) {
      const base: Coverage =
        typeof plate.source === "string"
          ? fieldCoverage(plate.source, w, h)
          : await pictureMap(plate.source.picture, plate.source.channel ?? "luma", w, h);
      mask = screenMask(adjust(base, plate), plate.plate, seed);
      if (masks.size >= MAX_KEPT) masks.delete(masks.keys().next().value!);
      masks.set(key, mask);
    }
    const ctx = canvas.getContext("2d");
    if (ctx) drawMask(ctx, mask, w, h, hexColour(inkOf(plate.ink, palette)), plate.plate.kind === "tone");
  };
  const done = queue.then(run, run);
  queue = done.catch(() => undefined);
  return done;
}
