// Builds the browser tests' fixture page (e2e/fixture) into node_modules/.orr-e2e, served by the
// fake service under /__e2e/ next to the real dist.
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const root = import.meta.dirname;
export const fixtureOutDir = resolve(root, "node_modules/.orr-e2e");

export default defineConfig({
  root: resolve(root, "e2e/fixture"),
  base: "/__e2e/",
  plugins: [react(), tailwindcss()],
  logLevel: "warn",
  build: {
    outDir: fixtureOutDir,
    emptyOutDir: true,
    minify: false,
    rollupOptions: {
      input: {
        index: resolve(root, "e2e/fixture/index.html"),
        events: resolve(root, "e2e/fixture/events.html"),
        markdown: resolve(root, "e2e/fixture/markdown.html"),
        composer: resolve(root, "e2e/fixture/composer.html"),
        chat: resolve(root, "e2e/fixture/chat.html"),
        guide: resolve(root, "e2e/fixture/guide.html"),
        realtime: resolve(root, "e2e/fixture/realtime.html"),
        communities: resolve(root, "e2e/fixture/communities.html"),
        invites: resolve(root, "e2e/fixture/invites.html"),
      },
    },
  },
});
