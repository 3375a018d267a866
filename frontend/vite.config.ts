import { readdirSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { build, defineConfig, type Plugin, type Rollup } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { bundleBudget } from "./tools/bundle-budget";

const root = import.meta.dirname;

// The main page's boot scripts must run inline, before any module is fetched, so they live as
// plain scripts in boot/ (where the unit tests load the same text) and are pasted into the head.
function inlineBootScripts(): Plugin {
  return {
    name: "orrivale-inline-boot-scripts",
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        return html.replace(/<!--orr-boot:([a-z-]+)-->/g, (_match, name: string) => {
          const source = readFileSync(resolve(root, "boot", `${name}.js`), "utf8");
          return `<script>${source.trim()}</script>`;
        });
      },
    },
  };
}

// pdf.js fetches its image decoders (wasm, with their licences) from a folder named after its
// version; the build ships them from the installed package.
function pdfDecoders(): Plugin {
  const pkg = resolve(root, "node_modules/pdfjs-dist");
  return {
    name: "orrivale-pdf-decoders",
    apply: "build",
    generateBundle() {
      const { version } = JSON.parse(readFileSync(resolve(pkg, "package.json"), "utf8")) as { version: string };
      for (const name of readdirSync(resolve(pkg, "wasm"))) {
        this.emitFile({
          type: "asset",
          fileName: `pdfjs/${version}/wasm/${name}`,
          source: readFileSync(resolve(pkg, "wasm", name)),
        });
      }
    },
  };
}

// The libraries an interactive figure may ask for, served by the app under /vendor/ (figure frames
// run without network, so nothing comes from elsewhere). three has no browser-global build of its
// own: one is bundled here from its module build.
const bundleThree = () =>
  bundleIife(resolve(root, "node_modules/three/build/three.module.js"), "THREE", "three.min.js");

function figureVendor(): Plugin {
  const from = (path: string) => readFileSync(resolve(root, "node_modules", path));
  const katexFonts = resolve(root, "node_modules/katex/dist/fonts");
  return {
    name: "orrivale-figure-vendor",
    apply: "build",
    async generateBundle() {
      const files: Record<string, Buffer | string> = {
        "vendor/p5.min.js": from("p5/lib/p5.min.js"),
        "vendor/d3.min.js": from("d3/dist/d3.min.js"),
        "vendor/katex.min.js": from("katex/dist/katex.min.js"),
        "vendor/katex-auto-render.min.js": from("katex/dist/contrib/auto-render.min.js"),
        "vendor/katex.min.css": from("katex/dist/katex.min.css"),
        "vendor/three.min.js": await bundleThree(),
      };
      // The group apps' kit and figure kit, written here as plain files.
      for (const name of ["bridge.js", "kit.css"])
        files[`vendor/orrivale-kit/${name}`] = readFileSync(resolve(root, "kit/orrivale-kit", name));
      files["vendor/orrivale-figure/figure.js"] = readFileSync(resolve(root, "kit/orrivale-figure/figure.js"));
      // The kit's heading face: a freely licensed stand-in shipped under the kit's own name.
      const face = resolve(root, "node_modules/@fontsource/dm-serif-display");
      files["vendor/orrivale-kit/Quelto.woff2"] = readFileSync(resolve(face, "files/dm-serif-display-latin-400-normal.woff2"));
      files["vendor/orrivale-kit/Quelto-OFL.txt"] = readFileSync(resolve(face, "LICENSE"));
      for (const name of readdirSync(katexFonts))
        if (name.endsWith(".woff2")) files[`vendor/fonts/${name}`] = readFileSync(resolve(katexFonts, name));
      for (const [fileName, source] of Object.entries(files)) this.emitFile({ type: "asset", fileName, source });
    },
  };
}

// The reader's frame script runs inside someone else's page, so it is one plain script at a fixed
// address (/reader-frame.js), built from the same anchoring module as the reader page.
const READER_FRAME_ENTRY = resolve(root, "src/lib/reading/frame-script.ts");

/** One plain script (an IIFE under the global `name`) built from a module entry. */
async function bundleIife(entry: string, name: string, fileName: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "warn",
    build: {
      write: false,
      minify: true,
      emptyOutDir: false,
      lib: { entry, formats: ["iife"], name, fileName: () => fileName },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  const chunk = outputs[0]!.output.find((o) => o.type === "chunk");
  if (!chunk || chunk.type !== "chunk") throw new Error(`${fileName} did not build`);
  return chunk.code;
}

const bundleReaderFrame = () => bundleIife(READER_FRAME_ENTRY, "orrivaleReaderFrame", "reader-frame.js");

function readerFrameScript(): Plugin {
  return {
    name: "orrivale-reader-frame-script",
    configureServer(server) {
      server.middlewares.use("/reader-frame.js", (_req, res, next) => {
        bundleReaderFrame().then((code) => {
          res.setHeader("Content-Type", "text/javascript; charset=utf-8");
          res.end(code);
        }, next);
      });
    },
    async generateBundle() {
      this.emitFile({ type: "asset", fileName: "reader-frame.js", source: await bundleReaderFrame() });
    },
  };
}

export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
    inlineBootScripts(),
    pdfDecoders(),
    readerFrameScript(),
    figureVendor(),
    bundleBudget({ entry: "main", limitBytes: 300 * 1024 }),
  ],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    rollupOptions: {
      input: {
        main: resolve(root, "index.html"),
        island: resolve(root, "island.html"),
        companion: resolve(root, "companion.html"),
        connect: resolve(root, "connect.html"),
        styleguide: resolve(root, "styleguide.html"),
      },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        manualChunks(id) {
          if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return "react";
          if (id.includes("node_modules/zustand/")) return "zustand";
          // Telemetry vendors load only when configured, each from a chunk of its own.
          if (id.includes("node_modules/posthog-js/")) return "posthog";
          if (id.includes("node_modules/@sentry/")) return "telemetry";
          // The shared core every page loads: client, session, stores, theme, figure, styles.
          if (
            /\/src\/(styles\/|pages\/mount\.tsx|lib\/(core|session|stores|keys|shared|theme|figure)\/|ui\/figure\/)/.test(
              id,
            )
          ) {
            return "core";
          }
          return undefined;
        },
      },
    },
  },
});
