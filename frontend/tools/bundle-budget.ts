// Reports, after each build, how much JavaScript the main page loads before its first screen: the
// main entry chunk and every chunk it imports statically, Brotli-compressed the way the asset
// table stores them. The build fails when that passes the budget, so the first screen stays light.
import { brotliCompressSync, constants } from "node:zlib";
import type { Plugin } from "vite";

interface ChunkLike {
  type: "chunk";
  name: string;
  fileName: string;
  code: string;
  isEntry: boolean;
  imports: string[];
}

export function firstScreenChunks(bundle: Record<string, { type: string }>, entryName: string): ChunkLike[] {
  const chunks = Object.values(bundle).filter((item): item is ChunkLike => item.type === "chunk");
  const entry = chunks.find((chunk) => chunk.isEntry && chunk.name === entryName);
  if (!entry) return [];
  const byFile = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
  const seen = new Set<string>();
  const order: ChunkLike[] = [];
  const visit = (chunk: ChunkLike) => {
    if (seen.has(chunk.fileName)) return;
    seen.add(chunk.fileName);
    order.push(chunk);
    for (const file of chunk.imports) {
      const next = byFile.get(file);
      if (next) visit(next);
    }
  };
  visit(entry);
  return order;
}

export const brotliSize = (code: string) =>
  brotliCompressSync(Buffer.from(code), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

export function bundleBudget(options: { entry: string; limitBytes: number }): Plugin {
  return {
    name: "orrivale-bundle-budget",
    apply: "build",
    generateBundle(_output, bundle) {
      const chunks = firstScreenChunks(bundle, options.entry);
      if (chunks.length === 0) return;
      const rows = chunks.map((chunk) => ({ file: chunk.fileName, bytes: brotliSize(chunk.code) }));
      const total = rows.reduce((sum, row) => sum + row.bytes, 0);
      const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;
      const lines = rows.map((row) => `  ${row.file.padEnd(40)} ${kb(row.bytes).padStart(10)}`);
      console.log(
        `\nFirst-screen JavaScript of "${options.entry}" (Brotli):\n${lines.join("\n")}\n  ${"total".padEnd(40)} ${kb(total).padStart(10)} of ${kb(options.limitBytes)}\n`,
      );
      if (total > options.limitBytes) {
        this.error(
          `the first screen's JavaScript is ${kb(total)} Brotli, over its budget of ${kb(options.limitBytes)}`,
        );
      }
    },
  };
}
