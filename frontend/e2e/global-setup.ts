// Builds what the browser tests load: the fixture page always (it is small), the real dist only
// when it is missing (scripts/build.sh normally built it already).
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { build } from "vite";

export default async function setup(): Promise<void> {
  const root = resolve(import.meta.dirname, "..");
  if (!existsSync(resolve(root, "dist/index.html"))) {
    await build({ configFile: resolve(root, "vite.config.ts"), logLevel: "warn" });
  }
  await build({ configFile: resolve(root, "vite.e2e.config.ts") });
}
