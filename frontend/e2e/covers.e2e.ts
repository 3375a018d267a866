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

describe("the fixed-imprint book", () => {
  const colourOf = (page: Page, id: string) => page.getByTestId(id).evaluate((e) => getComputedStyle(e).color);
  const inBook = (page: Page, id: string, selector: string, read: (e: Element) => string) =>
    page.getByTestId(id).locator(selector).evaluate(read);

  it("each size takes its box, and the small ones carry the imprint's bookmark", async () => {
    const page = await context.newPage();
    await openFixture(page, fake, "?books");
    const boxes = await page.locator('[data-component="Book"]').evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return `${e.getAttribute("data-size")} ${r.width}x${r.height} ${e.querySelector('[data-component="BookMark"]') ? "mark" : "-"}`;
      }),
    );
    expect(boxes).toEqual([
      "sheet 136x190 -",
      "sheet 136x190 -",
      "sheet 136x190 -",
      "sheet 136x190 -",
      "md 124x199 -",
      "sm 76x108 mark",
      "xs 48x72 mark",
      "list 28x45 mark",
      "md 124x199 -",
    ]);
    // The picture sits in the key-colour field and loads.
    await expect
      .poll(() => inBook(page, "sm", ".ob-field img", (e) => String((e as HTMLImageElement).naturalWidth)))
      .toBe("480");
  });

  it("the imprint index picks the imprint modulo 6; a key colour is a token or a CSS colour", async () => {
    const page = await context.newPage();
    await openFixture(page, fake, "?books");
    const background = (id: string) =>
      inBook(page, id, '[data-component="Book"]', (e) => getComputedStyle(e).backgroundColor);
    const text = (id: string) => inBook(page, id, '[data-component="Book"]', (e) => getComputedStyle(e).color);
    const imprint = (id: string) =>
      inBook(page, id, '[data-component="Book"]', (e) => e.getAttribute("data-imprint") ?? "");

    // Index 7 is Science: its sheet colour, the theme's text, its category as the meta line.
    expect(await imprint("sheet")).toBe("science");
    expect(await background("sheet")).toBe(await colourOf(page, "probe-green-200"));
    expect(await text("sheet")).toBe(await colourOf(page, "probe-text-primary"));
    expect(await inBook(page, "sheet", ".ob-sheet-meta", (e) => e.textContent ?? "")).toBe("Science");
    expect(await inBook(page, "sheet-subtitle", ".ob-sheet-meta", (e) => e.textContent ?? "")).toBe("Waves and noise");
    // A token name becomes the token; a CSS colour is used as given, with the type that reads on it.
    expect(await inBook(page, "sheet-category", ".ob-sheet-meta", (e) => e.textContent ?? "")).toBe("Radio");
    expect(await background("sheet-category")).toBe(await colourOf(page, "probe-red-600"));
    expect(await background("sheet-css")).toBe("rgb(18, 52, 86)");
    expect(await text("sheet-css")).toBe("rgb(255, 255, 255)");

    // Index -5 is Science too; the small books paint its key colour (step 800) in the band and the mark.
    for (const id of ["md", "sm", "xs", "list"]) expect(await imprint(id)).toBe("science");
    const green800 = await colourOf(page, "probe-green-800");
    expect(await inBook(page, "sm", ".ob-band", (e) => getComputedStyle(e).backgroundColor)).toBe(green800);
    expect(await inBook(page, "sm", ".ob-band", (e) => getComputedStyle(e).mixBlendMode)).toBe("multiply");
    expect(await inBook(page, "xs", '[data-component="BookMark"]', (e) => getComputedStyle(e).color)).toBe(green800);
  });

  it("the medium book shows the meta, title, subtitle, author, counts and sequence, the title in at most six lines", async () => {
    const page = await context.newPage();
    await openFixture(page, fake, "?books");
    const texts = (id: string) =>
      page
        .getByTestId(id)
        .locator(".ob-text")
        .evaluate((e) => [...e.querySelectorAll("p")].map((p) => p.textContent));
    expect(await texts("md")).toEqual(["Science", "Signals", "Orrivale Press", "248 pages18 plates", "1/6"]);
    const given = await texts("md-given");
    expect(given.slice(2)).toEqual(["A first course", "Ada Lovelace", "312 Pages4 plates", "3/6"]);
    // The category line falls back to the subtitle.
    expect(given[0]).toBe("A first course");
    const lines = await inBook(page, "md-given", ".ob-title", (e) => {
      const s = getComputedStyle(e);
      return String(Math.round(e.getBoundingClientRect().height / parseFloat(s.lineHeight)));
    });
    expect(Number(lines)).toBe(6);
  });
});
