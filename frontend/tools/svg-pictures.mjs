// Rasterises the project's own SVG drawings into WebP files in a headless Chromium's canvas, for
// the drawing scripts (cover-art.mjs, banner-art.mjs). A "mask" picture keeps only its coverage:
// black is solid, white is clear.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

const executablePath = process.env.ORR_CHROMIUM || execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();

/** Writes each `{ id, width, height, svg, mask }` as `<out>/<id>.webp` at the given quality. */
export async function writeSvgPictures(out, pictures, quality = 0.82, format = "webp") {
  const browser = await chromium.launch({ executablePath, headless: true, args: ["--disable-gpu"] });
  try {
    const page = await browser.newPage();
    await page.setContent("<canvas></canvas>");
    mkdirSync(out, { recursive: true });
    for (const { id, width: w, height: h, svg, mask = false } of pictures) {
      const data = await page.evaluate(
        async ({ svg, w, h, mask, quality, format }) => {
          const picture = new Image();
          picture.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
          await picture.decode();
          const canvas = document.querySelector("canvas");
          canvas.width = w;
          canvas.height = h;
          const g = canvas.getContext("2d");
          g.clearRect(0, 0, w, h);
          g.drawImage(picture, 0, 0, w, h);
          if (mask) {
            const pixels = g.getImageData(0, 0, w, h);
            const d = pixels.data;
            for (let i = 0; i < d.length; i += 4) {
              const light = (d[i] * 0.299 + d[i + 1] * 0.587 + d[i + 2] * 0.114) / 255;
              d[i + 3] = Math.round(d[i + 3] * (1 - light));
              d[i] = d[i + 1] = d[i + 2] = 0;
            }
            g.putImageData(pixels, 0, 0);
          }
          return canvas.toDataURL(`image/${format}`, quality);
        },
        { svg, w, h, mask, quality, format },
      );
      writeFileSync(join(out, `${id}.${format}`), Buffer.from(data.split(",")[1], "base64"));
    }
  } finally {
    await browser.close();
  }
}
