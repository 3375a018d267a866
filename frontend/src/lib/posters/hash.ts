/** The poster engine's fixed random sources: every poster, plate and wall comes out the same each time. */

// FNV-1a (the group's template and crest) and Mulberry32 (the street) are the cover generator's.
export { fnv1a as fnv1a32, seededRandom as mulberry32 } from "../covers/random";

/**
 * An integer hash of a pixel and a seed, in [0, 1): the sum of the three scaled coordinates,
 * then a multiply with two xor-shifts.
 */
export function noise(x: number, y: number, seed = 0): number {
  let h = (Math.imul(x | 0, 374761393) + Math.imul(y | 0, 668265263) + Math.imul(seed | 0, 1442695041)) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  h ^= h >>> 16;
  return (h >>> 0) / 4294967296;
}
