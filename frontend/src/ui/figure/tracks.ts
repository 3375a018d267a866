/**
 * Playing a scene's tracks with Web Animations: every element a track names inside the figure's
 * live groups gets an endless animation, staggered by its index. The caller cancels them when
 * the scene changes or the figure goes away.
 */
import type { Track } from "./scenes";

/**
 * A track's frames made playable: a frame at 0 and at 1 are added when missing (with the first
 * and last value), offsets are clamped to 0..1 and never decrease.
 */
export function completeFrames(frames: Track["frames"]): Track["frames"] {
  if (frames.length === 0) return [];
  const out = frames.map(([offset, value]) => [offset, value] as [number, string]);
  const first = out[0] as [number, string];
  const last = out[out.length - 1] as [number, string];
  if (first[0] > 0) out.unshift([0, first[1]]);
  if (last[0] < 1) out.push([1, last[1]]);
  let floor = 0;
  return out.map(([offset, value]) => {
    floor = Math.max(floor, Math.min(1, Math.max(0, offset)));
    return [floor, value];
  });
}

export function playTracks(root: Element, tracks: readonly Track[], loopMs: number): Animation[] {
  const live = Array.from(root.querySelectorAll("[data-qz-live]"));
  const animations: Animation[] = [];
  for (const track of tracks) {
    const property = track.property ?? "transform";
    const keyframes = completeFrames(track.frames).map(([offset, value]) => ({ offset, [property]: value }));
    const elements = live.flatMap((group) => Array.from(group.querySelectorAll(track.selector)));
    elements.forEach((element, index) => {
      animations.push(
        element.animate(keyframes, {
          duration: track.duration ?? loopMs,
          delay: (track.delay ?? 0) + index * (track.stagger ?? 0),
          easing: track.easing ?? "ease-in-out",
          iterations: Infinity,
          fill: "both",
        }),
      );
    });
  }
  return animations;
}
