// Which addresses an avatar tries, in order, and the memory of pictures that failed: sized
// variant, the picture itself, the letter plate; a failed address is skipped for a day.
import { storageGetJson, storageSet } from "../../lib/core/safe-storage";
import { DEAD_PICTURES_KEY } from "../../lib/keys/storage-keys";

export const DEAD_PICTURE_TTL_MS = 86_400_000;
export const DEAD_PICTURES_MAX = 300;

const OBJECT_SEGMENT = "/storage/v1/object/public/";
const RENDER_SEGMENT = "/storage/v1/render/image/public/";
const SIZE_STEPS = [64, 128, 256, 512];

export const ASSISTANT_USER_ID = "00000000-0000-4000-8000-000000000001";

/** The pixel size to ask for: twice the shown size, rounded up to 64, 128, 256 or 512 (kept when larger). */
export function requestedPixels(size: number): number {
  const wanted = Math.ceil(size * 2);
  return SIZE_STEPS.find((step) => step >= wanted) ?? wanted;
}

const isLetterPlate = (url: string) => /\/avatars\/letters\/[A-Z]\.webp$/.test(url);

/**
 * The sized variant of a picture for a shown size, or null when the picture has none: service
 * storage pictures go through the image renderer (unless the address has a query already), and
 * letter plates and banners up to 128 px use their small copy.
 */
export function sizedVariant(url: string, size: number, resize: "cover" | "contain" = "cover"): string | null {
  if (url.includes(OBJECT_SEGMENT) && !url.includes("?")) {
    const px = requestedPixels(size);
    const query = new URLSearchParams({ width: String(px), height: String(px), resize, quality: "75" });
    return `${url.replace(OBJECT_SEGMENT, RENDER_SEGMENT)}?${query}`;
  }
  if ((isLetterPlate(url) || /\/banners\/[^/]+$/.test(url)) && size <= 128 && !url.includes("/small/")) {
    const cut = url.lastIndexOf("/");
    return `${url.slice(0, cut)}/small${url.slice(cut)}`;
  }
  return null;
}

/** The letter plate of a name's initial, for A to Z only. */
export function letterPlate(initial: string): string | null {
  return /^[A-Z]$/.test(initial) ? `/avatars/letters/${initial}.webp` : null;
}

/** The assistant's and the coach's pictures, which render as the assistant's face. */
export function figureOf(
  userId: string | null | undefined,
  url: string | null | undefined,
): "assistant" | "coach" | null {
  if (userId === ASSISTANT_USER_ID || url?.endsWith("/avatars/pelloch.webp")) return "assistant";
  if (url?.endsWith("/avatars/coach.webp")) return "coach";
  return null;
}

/** The colour family of an initial: A-C blue, D-F green, ... V-Z zinc. */
export function initialHue(initial: string): string {
  const hues: Array<[string, string]> = [
    ["C", "blue"],
    ["F", "green"],
    ["I", "amber"],
    ["L", "orange"],
    ["O", "red"],
    ["R", "purple"],
    ["U", "teal"],
    ["Z", "zinc"],
  ];
  const letter = initial.toUpperCase();
  if (!/^[A-Z]$/.test(letter)) return "zinc";
  return hues.find(([last]) => letter <= last)![1];
}

type DeadList = Record<string, number>;

function readDead(now: number): DeadList {
  const stored = storageGetJson<DeadList>(DEAD_PICTURES_KEY);
  const live: DeadList = {};
  if (!stored || typeof stored !== "object") return live;
  for (const [url, at] of Object.entries(stored)) {
    if (typeof at === "number" && now - at < DEAD_PICTURE_TTL_MS) live[url] = at;
  }
  return live;
}

export function isDeadPicture(url: string, now: number = Date.now()): boolean {
  return url in readDead(now);
}

/** Remembers a failed picture, only while the browser is online (offline every picture fails). */
export function recordDeadPicture(url: string, now: number = Date.now(), online: boolean = navigator.onLine): void {
  if (!online) return;
  const dead = readDead(now);
  dead[url] = now;
  const kept = Object.entries(dead)
    .sort((a, b) => b[1] - a[1])
    .slice(0, DEAD_PICTURES_MAX);
  storageSet(DEAD_PICTURES_KEY, JSON.stringify(Object.fromEntries(kept)));
}

const basePath = (url: string) => url.split("?")[0]!.replace(RENDER_SEGMENT, OBJECT_SEGMENT).replace("/small/", "/");

/** Forgets a picture and every variant of it (after it was uploaded again). */
export function forgetDeadPicture(url: string, now: number = Date.now()): void {
  const base = basePath(url);
  const kept = Object.entries(readDead(now)).filter(([dead]) => basePath(dead) !== base);
  storageSet(DEAD_PICTURES_KEY, JSON.stringify(Object.fromEntries(kept)));
}

/** The addresses to try for a picture, best first, without the ones remembered as dead. */
export function pictureCandidates(options: {
  url?: string | null;
  size: number;
  initial: string;
  plate?: boolean;
  now?: number;
}): string[] {
  const { url, size, initial, plate = true, now = Date.now() } = options;
  const list: string[] = [];
  if (url) {
    const sized = sizedVariant(url, size);
    if (sized) list.push(sized);
    list.push(url);
  }
  const letters = plate ? letterPlate(initial) : null;
  if (letters) {
    const sized = sizedVariant(letters, size);
    list.push(sized ?? letters);
  }
  const dead = readDead(now);
  return list.filter((u, i) => list.indexOf(u) === i && !(u in dead));
}
