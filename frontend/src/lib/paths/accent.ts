import { BOOK_HUES } from "../covers/catalogue";
import { fnv1a } from "../covers/random";

const PALETTE = Object.values(BOOK_HUES);

/** The path's own colour on phones, one of the shelf's book hues picked by its id. */
export function pathAccent(pathId: string): string {
  return PALETTE[fnv1a(pathId) % PALETTE.length]!;
}
