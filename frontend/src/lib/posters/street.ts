/**
 * The poster street: a wall papered with bills, pasted one after another. The wall's shape picks
 * the grid; each paste takes one of the five least recently used cells at random, with a jitter,
 * a size, a tilt and a brush direction. Every choice comes from one Mulberry32 source seeded per
 * wall, so a wall with the same seed is pasted the same way.
 */
import { mulberry32 } from "./hash";

export interface Grid {
  cols: number;
  rows: number;
  scale: number;
}

export function gridFor(width: number, height: number): Grid {
  const aspect = height > 0 ? width / height : 1;
  if (aspect >= 1.2) return { cols: 11, rows: 6, scale: 1 };
  if (aspect >= 0.8) return { cols: 8, rows: 8, scale: 0.78 };
  return { cols: 5, rows: 10, scale: 0.58 };
}

export interface Paste {
  poster: string;
  /** Centre, in pixels of the wall. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** Degrees. */
  rotate: number;
  brush: "down" | "right" | "left";
}

export class Street {
  readonly grid: Grid;
  readonly pastes: Paste[] = [];
  private readonly random: () => number;
  private readonly lastUsed: number[];
  private deck: string[] = [];
  private tick = 0;

  constructor(
    readonly width: number,
    readonly height: number,
    private readonly posters: readonly string[],
    seed: number,
  ) {
    this.grid = gridFor(width, height);
    this.random = mulberry32(seed);
    // Cells never pasted count as older than any pasted one, in a shuffled order of their own.
    this.lastUsed = Array.from({ length: this.grid.cols * this.grid.rows }, () => -1 - this.random());
  }

  private drawPoster(): string {
    if (this.deck.length === 0) {
      const fresh = [...this.posters];
      for (let i = fresh.length - 1; i > 0; i--) {
        const j = Math.floor(this.random() * (i + 1));
        [fresh[i], fresh[j]] = [fresh[j]!, fresh[i]!];
      }
      // Never the same bill twice in a row across a reshuffle.
      const previous = this.pastes.at(-1)?.poster;
      if (fresh.length > 1 && fresh.at(-1) === previous)
        [fresh[0], fresh[fresh.length - 1]] = [fresh[fresh.length - 1]!, fresh[0]!];
      this.deck = fresh;
    }
    return this.deck.pop()!;
  }

  /** Pastes the next bill (or the one named) and returns it. */
  paste(poster: string = this.drawPoster()): Paste {
    const r = this.random;
    const cellsByAge = this.lastUsed.map((at, i) => [at, i] as const).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    const choice = cellsByAge[Math.floor(r() * Math.min(5, cellsByAge.length))]![1];
    this.lastUsed[choice] = this.tick++;
    const cw = this.width / this.grid.cols;
    const ch = this.height / this.grid.rows;
    const col = choice % this.grid.cols;
    const row = Math.floor(choice / this.grid.cols);
    const x = (col + 0.5) * cw + (r() - 0.5) * cw;
    const y = (row + 0.5) * ch + (r() - 0.5) * ch;
    const band = r();
    const [lo, hi] = band < 0.18 ? [0.15, 0.21] : band < 0.84 ? [0.22, 0.32] : [0.33, 0.42];
    const height = (lo + r() * (hi - lo)) * this.height * this.grid.scale;
    const wide = r() < 0.12;
    const rotate = (r() * 2 - 1) * (wide ? 8 : 3.5);
    const b = r();
    const paste: Paste = {
      poster,
      x,
      y,
      width: (height * 2) / 3,
      height,
      rotate,
      brush: b < 0.7 ? "down" : b < 0.85 ? "right" : "left",
    };
    this.pastes.push(paste);
    return paste;
  }

  /** The topmost paste under a point of the wall, tested in each paste's rotated frame. */
  hit(px: number, py: number): Paste | null {
    for (let i = this.pastes.length - 1; i >= 0; i--) {
      const p = this.pastes[i]!;
      const a = (-p.rotate * Math.PI) / 180;
      const dx = px - p.x;
      const dy = py - p.y;
      const u = dx * Math.cos(a) - dy * Math.sin(a);
      const v = dx * Math.sin(a) + dy * Math.cos(a);
      if (Math.abs(u) <= p.width / 2 && Math.abs(v) <= p.height / 2) return p;
    }
    return null;
  }
}
