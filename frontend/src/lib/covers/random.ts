// The cover generator's deterministic sources: the title hash and the random sequence it seeds.

/** FNV-1a over the code points of a text, 32 bits, unsigned. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (const char of text) {
    hash ^= char.codePointAt(0)!;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

/** A title as the generator reads it: trimmed, white-space runs to one blank. */
export const normaliseTitle = (text: string) => text.trim().replace(/\s+/g, " ");

/** mulberry32: each draw adds 0x6D2B79F5 to a 32-bit state and returns the mixed state over 2^32. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** One item of a list by a draw. */
export const pick = <T>(list: readonly T[], draw: number): T =>
  list[Math.min(list.length - 1, Math.floor(draw * list.length))]!;
