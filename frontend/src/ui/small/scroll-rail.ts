// The scroll rail's arithmetic: which section is current and how wide each tick is.

export interface RailMarker {
  /** Where the section starts, as a share (0..1) of the scrollable height. */
  ratio: number;
  emphasis?: boolean;
}

/**
 * The current section: the last marker whose start has reached the viewport's middle; the first
 * at the very top and the last at the very bottom.
 */
export function currentSection(
  markers: readonly RailMarker[],
  scrollTop: number,
  scrollHeight: number,
  clientHeight: number,
): number {
  if (markers.length === 0) return -1;
  const range = scrollHeight - clientHeight;
  if (range <= 0 || scrollTop <= 0) return 0;
  if (scrollTop >= range - 1) return markers.length - 1;
  const middle = (scrollTop + clientHeight / 2) / scrollHeight;
  let current = 0;
  markers.forEach((m, i) => {
    if (m.ratio <= middle) current = i;
  });
  return current;
}

/** A tick's width: 44 px hovered, 8 and 3 px wider than its base for the two neighbours on each side. */
export function tickWidth(index: number, hovered: number | null, marker: RailMarker, uniform = false): number {
  if (hovered === index) return 44;
  const base = !uniform && marker.emphasis ? 20 : 14;
  if (hovered === null) return base;
  const distance = Math.abs(index - hovered);
  if (distance === 1) return base + 8;
  if (distance === 2) return base + 3;
  return base;
}
