// The guide figure on a fixture page: where it stands by a target, how it follows a target that
// scrolls away, the ring's corners, the tap, and reduced motion.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite } from "./harness";

useBrowserSuite();

interface Step {
  selectors: string[];
  stepKey: string;
  words?: string | null;
  prefer?: string[];
  tap?: boolean;
  vanish?: boolean;
  skip?: boolean;
  leavingPrimary?: boolean;
  aside?: { width: number; height: number };
}

interface GuideProbe {
  set(step: Step): void;
  target: { left: number; top: number; width: number; height: number; radius: number } | null;
  calls: string[];
}

async function openGuide(options: { reducedMotion?: boolean } = {}): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  if (options.reducedMotion) await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto(`${fake.origin}/__e2e/guide.html`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
  return page;
}

const show = (page: Page, step: Step) =>
  page.evaluate((s) => (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.set(s), step);
const probe = (page: Page) =>
  page.evaluate(() => {
    const { target, calls } = (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide;
    return { target, calls: [...calls] };
  });
const box = async (page: Page, component: string) => {
  const b = await page.locator(`[data-component="${component}"]`).boundingBox();
  return b && { x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height) };
};
const resting = (page: Page) =>
  page.waitForFunction(
    () => document.querySelector('[data-component="PellochGuide"]')?.getAttribute("data-resting") === "1",
  );

describe("the guide figure", () => {
  it("stands left of a target at the right edge, the card on the left and the figure right of it", async () => {
    const page = await openGuide();
    await show(page, { selectors: ["#right-button"], stepKey: "a", words: "This is where you start." });
    await page.locator('[data-component="GuideCard"]:not([hidden])').waitFor();
    const figure = (await box(page, "PellochGuide"))!;
    const card = (await box(page, "GuideCard"))!;
    const target = (await probe(page)).target!;
    expect(await page.locator('[data-component="PellochGuide"]').getAttribute("data-side")).toBe("left");
    // The card 10 px to the left of the figure.
    expect(figure.x - (card.x + card.width)).toBe(10);
    // The box (card, gap, figure) ends 14 px before the target.
    expect(target.left - (figure.x + figure.width)).toBe(14);
    expect(figure.x + figure.width).toBeLessThanOrEqual(target.left);
    const dialog = page.getByRole("dialog", { name: "Pelloch is showing you around" });
    expect(await dialog.count()).toBe(1);
    // The card's buttons carry their affordances; the measuring copy carries none.
    expect(await page.locator('[data-affordance-id="tour.next"]').count()).toBe(1);
    await page.waitForFunction(
      () =>
        document.querySelector(".guide-card:not(.guide-card-ghost) .guide-card-text")?.textContent ===
        "This is where you start.",
    );
  });

  it("puts a step's extra content beside its words, measures the card with it, and leaves other cards' words full width", async () => {
    const page = await openGuide();
    const rects = () =>
      page.evaluate(() => {
        const of = (selector: string) => {
          const r = document.querySelector(selector)?.getBoundingClientRect();
          return r && { left: r.left, right: r.right, top: r.top, bottom: r.bottom, height: r.height };
        };
        return {
          card: of('[data-component="GuideCard"]'),
          ghost: of('[data-component="GuideCardGhost"]'),
          text: of('[data-component="GuideCard"] .guide-card-text'),
          aside: of('[data-component="GuideCard"] .fixture-aside'),
        };
      });
    const visibleCard = '[data-component="GuideCard"]:not([hidden])';

    await show(page, {
      selectors: ["#right-button"],
      stepKey: "a",
      words: "This is the group.",
      prefer: ["over"],
      aside: { width: 60, height: 140 },
    });
    await page.locator(`${visibleCard} .fixture-aside`).waitFor();
    const withAside = await rects();
    // On the words' row, to their right, inside the card.
    expect(withAside.aside!.left).toBeGreaterThanOrEqual(withAside.text!.right);
    expect(Math.abs(withAside.aside!.top - withAside.text!.top)).toBeLessThanOrEqual(1);
    expect(withAside.aside!.right).toBeLessThanOrEqual(withAside.card!.right);
    // The measuring copy holds the extra content too, so the card is placed by its real height.
    expect(withAside.card!.height).toBeGreaterThan(140);
    expect(withAside.ghost!.height).toBe(withAside.card!.height);

    await show(page, { selectors: ["#right-button"], stepKey: "b", words: "This is the group.", prefer: ["over"] });
    await page.waitForFunction(
      () =>
        !document.querySelector(".guide-card-line") &&
        document.querySelector<HTMLElement>('[data-component="GuideCard"]')?.hidden === false,
    );
    // 14 px of padding either side: the words take the rest of the card (once the card, which
    // changes its size smoothly, has settled).
    await expect
      .poll(async () => {
        const r = await rects();
        return [r.text!.left - r.card!.left, r.card!.right - r.text!.right];
      })
      .toEqual([14, 14]);
    const plain = await rects();
    expect(plain.aside).toBeUndefined();
    expect(plain.card!.height).toBeLessThan(140);
  });

  it("loses a target that scrolls out of view and keeps pointing at the last one until a new one shows", async () => {
    const page = await openGuide();
    await show(page, { selectors: ["#left-button"], stepKey: "a" });
    await resting(page);
    const before = (await box(page, "PellochGuide"))!;
    expect((await probe(page)).target).toMatchObject({ left: 40, top: 200, width: 120, height: 36, radius: 8 });

    await page.evaluate(() => window.scrollTo(0, 1000));
    await page.waitForFunction(
      () => (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.target === null,
    );
    await page.waitForTimeout(300);
    expect(await box(page, "PellochGuide")).toEqual(before);
    expect(await box(page, "GuideRing")).not.toBeNull();

    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForFunction(() => !!(window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.target);
    // Skipped: the hidden button and the 1 px wide element come first in the list.
    await show(page, { selectors: ["#hidden-button", "#tiny", "#missing", "#wrapped"], stepKey: "b" });
    await page.waitForFunction(
      () => (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.target?.left === 400,
    );
    // The container has no corners of its own: its one child, covering it, gives them.
    expect((await probe(page)).target).toMatchObject({ width: 100, height: 50, radius: 12 });
    await resting(page);
    // The ring glides there on its spring.
    await page.waitForFunction(() => {
      const ring = document.querySelector<HTMLElement>('[data-component="GuideRing"]');
      return ring?.style.borderRadius === "18px" && ring.style.left === "394px";
    });
    expect(await box(page, "GuideRing")).toEqual({ x: 394, y: 494, width: 112, height: 62 });
  });

  it("taps the target once per step and flies to a new one", async () => {
    const page = await openGuide();
    await show(page, { selectors: ["#left-button"], stepKey: "a", tap: true });
    await page.waitForFunction(() =>
      (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.calls.includes("tap a"),
    );
    // The same step's target moves a little: the figure follows, and does not tap again.
    await page.evaluate(() => {
      document.querySelector<HTMLElement>("#left-button")!.style.left = "70px";
    });
    await page.waitForFunction(
      () => (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.target?.left === 70,
    );
    await resting(page);
    await page.waitForTimeout(800);
    expect((await probe(page)).calls).toEqual(["tap a"]);

    // A far target: the figure travels (not there at once), then taps again for the new step.
    await show(page, { selectors: ["#right-button"], stepKey: "b", tap: true });
    await page.waitForTimeout(50);
    expect(await page.locator('[data-component="PellochGuide"]').getAttribute("data-resting")).toBe("0");
    await page.waitForFunction(() =>
      (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.calls.includes("tap b"),
    );
    expect((await probe(page)).calls).toEqual(["tap a", "tap b"]);
  });

  it("taps and then dives into the target once per step", async () => {
    const page = await openGuide();
    await show(page, { selectors: ["#left-button"], stepKey: "a", tap: true, vanish: true });
    await page.waitForFunction(() =>
      (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.calls.includes("vanish a"),
    );
    // The figure ends centred on the target, shrunk and faded.
    const figure = (await box(page, "PellochGuide"))!;
    const target = (await probe(page)).target!;
    expect(Math.abs(figure.x + figure.width / 2 - (target.left + target.width / 2))).toBeLessThanOrEqual(1);
    expect(Math.abs(figure.y + figure.height / 2 - (target.top + target.height / 2))).toBeLessThanOrEqual(1);
    expect(figure.width).toBeLessThan(20);
    await page.evaluate(() => {
      document.querySelector<HTMLElement>("#left-button")!.style.left = "70px";
    });
    await page.waitForTimeout(1_200);
    expect((await probe(page)).calls).toEqual(["tap a", "vanish a"]);
  });

  it("waits for the leave animation before skipping", async () => {
    const page = await openGuide();
    await show(page, { selectors: ["#left-button"], stepKey: "a", words: "Hi", skip: true });
    const skip = page.locator('[data-affordance-id="walkthrough.skip"]');
    await skip.waitFor();
    expect(await skip.getAttribute("data-affordance-label")).toBe("Skip the walkthrough");
    await skip.click();
    expect((await probe(page)).calls).toEqual([]);
    await page.waitForFunction(() =>
      (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.calls.includes("skip a"),
    );
  });

  it("with reduced motion jumps without flight and skips at once", async () => {
    const page = await openGuide({ reducedMotion: true });
    await show(page, { selectors: ["#left-button"], stepKey: "a", words: "Hi", skip: true, tap: true });
    await resting(page);
    // Every change of the figure's resting flag from here on.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { restingSeen: string[] }).restingSeen = seen;
      const figure = document.querySelector('[data-component="PellochGuide"]')!;
      new MutationObserver(() => seen.push(figure.getAttribute("data-resting")!)).observe(figure, {
        attributes: true,
        attributeFilter: ["data-resting"],
      });
    });
    await show(page, { selectors: ["#right-button"], stepKey: "b", words: "There", skip: true, tap: true });
    // No flight: at the new place in the same frame, with no animation running on the figure.
    await page.waitForFunction(() => {
      const figure = document.querySelector('[data-component="PellochGuide"]')!;
      return figure.getAttribute("data-side") === "left" && figure.getAttribute("data-resting") === "1";
    });
    expect(await page.evaluate(() => (window as unknown as { restingSeen: string[] }).restingSeen)).toEqual([]);
    expect(await page.locator('[data-component="PellochGuide"]').evaluate((el) => el.getAnimations().length)).toBe(0);
    // The tap ring only fades.
    await page.waitForFunction(() =>
      (window as unknown as { __orr: { guide: GuideProbe } }).__orr.guide.calls.includes("tap b"),
    );
    const frames = await page
      .locator('[data-component="GuideTap"]')
      .evaluate((el) =>
        el.getAnimations().map((a) => (a.effect as KeyframeEffect).getKeyframes().map((k) => k.transform ?? null)),
      );
    expect(frames.at(-1)).toEqual([null, null]);
    await page.evaluate(() => {
      (document.querySelector('[data-affordance-id="walkthrough.skip"]') as HTMLButtonElement).click();
    });
    expect((await probe(page)).calls).toContain("skip b");
  });
});
