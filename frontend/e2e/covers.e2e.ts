// Book covers in Chromium, on the covers fixture page: every picture a cover can choose is fetched
// from the built pages and painted.
import type { Page, Response } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, openFixture, useBrowserSuite } from "./harness";

useBrowserSuite();

interface Drawn {
  image: string;
  treatment: "mask" | "multiply";
  forced: boolean;
}

async function openCovers(page: Page): Promise<{ covers: Drawn[]; answers: Response[]; failed: string[] }> {
  const answers: Response[] = [];
  const failed: string[] = [];
  page.on("response", (r) => answers.push(r));
  page.on("requestfailed", (r) => failed.push(r.url()));
  await openFixture(page, fake, "?covers");
  const covers = (await page.evaluate(() => window.__orr.covers)) as Drawn[];
  return { covers, answers, failed };
}

describe("the cover pictures", () => {
  it("every preset's and motif's picture loads from /bookCovers/ as WebP", async () => {
    const page = await context.newPage();
    const { covers, answers, failed } = await openCovers(page);
    const images = covers.map((c) => c.image);
    expect(new Set(images).size).toBe(35);
    // Titles reach every picture but that of the one preset no domain lists.
    expect(covers.filter((c) => c.forced).map((c) => c.image)).toEqual(["/bookCovers/penguin-writing.webp"]);
    for (const image of images) expect(image).toMatch(/^\/bookCovers\/[a-z-]+\.webp$/);

    // Each address was asked for and answered 200 with a WebP; nothing in the page failed or 404'd.
    await expect
      .poll(
        () =>
          new Set(answers.filter((r) => r.url().includes("/bookCovers/")).map((r) => new URL(r.url()).pathname)).size,
      )
      .toBe(35);
    for (const r of answers) expect(`${r.status()} ${r.url()}`).not.toMatch(/^[45]\d\d /);
    expect(failed).toEqual([]);
    for (const r of answers.filter((a) => a.url().includes("/bookCovers/")))
      expect(r.headers()["content-type"]).toBe("image/webp");

    // The multiplied pictures decode as images.
    await expect
      .poll(() => page.$$eval("img.cc-graphic-art", (els) => els.map((e) => (e as HTMLImageElement).naturalWidth > 0)))
      .not.toContain(false);
  });

  it("every masked picture paints its shape: the graphic differs with the picture hidden", async () => {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1400, height: 1000 });
    const { covers } = await openCovers(page);
    expect(await page.locator(".cc-graphic-art").count()).toBe(covers.length);
    await expect
      .poll(() => page.$$eval("img.cc-graphic-art", (els) => els.every((e) => (e as HTMLImageElement).complete)))
      .toBe(true);
    const snap = async () => `data:image/png;base64,${(await page.screenshot({ fullPage: true })).toString("base64")}`;
    const shown = await snap();
    await page.addStyleTag({ content: ".cc-graphic-art { visibility: hidden !important; }" });
    const hidden = await snap();
    // In the page: the pixels of each masked picture's box in the two shots. A mask that did not
    // load paints nothing, so its box stays the same. (A multiplied picture that fails shows the
    // broken-image mark instead; the first test checks that those decode.)
    const blank = await page.evaluate(
      async ({ shown, hidden }) => {
        const load = async (src: string) => {
          const img = new Image();
          img.src = src;
          await img.decode();
          const c = document.createElement("canvas");
          c.width = img.width;
          c.height = img.height;
          const g = c.getContext("2d")!;
          g.drawImage(img, 0, 0);
          return g;
        };
        const [a, b] = [await load(shown), await load(hidden)];
        const arts = [...document.querySelectorAll<HTMLElement>(".cc-graphic-art")];
        const masked = arts.map((art) => art.tagName !== "IMG");
        return arts
          .map((art, i) => {
            const r = art.getBoundingClientRect();
            const box = [
              Math.round(r.left + scrollX),
              Math.round(r.top + scrollY),
              Math.round(r.width),
              Math.round(r.height),
            ] as const;
            const pa = a.getImageData(...box).data;
            const pb = b.getImageData(...box).data;
            let differing = 0;
            for (let k = 0; k < pa.length; k += 4)
              if (
                Math.abs(pa[k]! - pb[k]!) + Math.abs(pa[k + 1]! - pb[k + 1]!) + Math.abs(pa[k + 2]! - pb[k + 2]!) >
                30
              )
                differing++;
            return masked[i] && differing / (pa.length / 4) < 0.02 ? i : -1;
          })
          .filter((i) => i >= 0);
      },
      { shown, hidden },
    );
    expect(blank.map((i) => covers[i]!.image)).toEqual([]);
  });
});
