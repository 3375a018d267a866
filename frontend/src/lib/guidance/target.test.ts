import { describe, expect, it, vi } from "vitest";
import type { AxElementAnswer, OcrElementAnswer } from "../core/commands";
import { normalizeRegion, type DisplayRect, type Region } from "./region";
import { findAxTarget, findOcrTarget, type TargetSearches } from "./target";

// The pointer's display: a second monitor right of a 1920-point one.
const DISPLAY: DisplayRect = { x: 1920, y: 0, width: 1600, height: 1000 };

function searches(
  ax: AxElementAnswer | Error,
  ocr: OcrElementAnswer | Error = { ok: true, found: false, reason: "no_text" },
  display: DisplayRect | null = DISPLAY,
): TargetSearches {
  return {
    findAxElement: vi.fn(async () => {
      if (ax instanceof Error) throw ax;
      return ax;
    }),
    findOcrElement: vi.fn(async () => {
      if (ocr instanceof Error) throw ocr;
      return ocr;
    }),
    pointerDisplay: vi.fn(async () => display),
  };
}

const hit = (x: number, y: number, w = 160, h = 40): AxElementAnswer => ({
  ok: true,
  found: true,
  confidence: 1,
  role: "AXButton",
  title: "Export",
  x,
  y,
  w,
  h,
});

const MODEL: Region = { x: 0.5, y: 0.5, w: 0.1, h: 0.04 };

function near(actual: Region | null, expected: Region) {
  expect(actual).not.toBeNull();
  for (const key of ["x", "y", "w", "h"] as const) expect(actual![key]).toBeCloseTo(expected[key], 9);
}

describe("normalizeRegion", () => {
  it.each([
    ["a region inside the square", { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }, { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }],
    ["a negative origin", { x: -0.1, y: -0.2, w: 0.3, h: 0.4 }, { x: 0, y: 0, w: 0.2, h: 0.2 }],
    ["an overflowing size", { x: 0.9, y: 0.5, w: 0.3, h: 0.8 }, { x: 0.9, y: 0.5, w: 0.1, h: 0.5 }],
  ])("clips %s to the unit square", (_name, value, expected) => {
    near(normalizeRegion(value) ?? null, expected);
  });

  it.each([
    ["a zero width", { x: 0.1, y: 0.1, w: 0, h: 0.1 }],
    ["a negative height", { x: 0.1, y: 0.1, w: 0.1, h: -0.1 }],
    ["a region wholly outside", { x: 1.2, y: 0.1, w: 0.1, h: 0.1 }],
    ["a text number", { x: "0.1", y: 0.1, w: 0.1, h: 0.1 }],
    ["a missing member", { x: 0.1, y: 0.1, w: 0.1 }],
    ["an infinite member", { x: 0.1, y: 0.1, w: Infinity, h: 0.1 }],
    ["null", null],
  ])("drops %s", (_name, value) => {
    expect(normalizeRegion(value)).toBeUndefined();
  });
});

describe("findAxTarget", () => {
  it("maps the element's box in global points to fractions of the pointer's display", async () => {
    // Centre at (2720 - 1920 + 80, 500 + 20) = (880, 520) of the display: inside the grown model.
    const found = await findAxTarget("Export", MODEL, searches(hit(2720, 500)));
    near(found, { x: 0.5, y: 0.5, w: 0.1, h: 0.04 });
  });

  it("asks for the label as the target", async () => {
    const s = searches(hit(2720, 500));
    await findAxTarget("Export", MODEL, s);
    expect(s.findAxElement).toHaveBeenCalledWith("Export");
  });

  it.each([
    ["no label", "", hit(2720, 500)],
    ["a failed search", "Export", new Error("ax parse error: x")],
    ["nothing found", "Export", { ok: true, found: false, reason: "low_confidence" } as AxElementAnswer],
    ["no permission", "Export", { ok: false, reason: "accessibility_not_trusted" } as AxElementAnswer],
    [
      "a coordinate missing",
      "Export",
      {
        ok: true,
        found: true,
        confidence: 1,
        role: "AXButton",
        title: "x",
        x: 2720,
        y: 500,
        w: 160,
      } as unknown as AxElementAnswer,
    ],
    // Centre (0.2, 0.2): far outside the model's region grown by its own size.
    ["an element far from the model's region", "Export", hit(1920 + 320 - 80, 200 - 20)],
  ])("keeps the model's region for %s", async (_name, label, answer) => {
    expect(await findAxTarget(label, MODEL, searches(answer))).toBe(MODEL);
  });

  // Without a model region, so that nothing but the display decides.
  it.each([
    // Centre at x 1900, on the first monitor, though the box reaches onto the pointer's display.
    ["on another display", hit(1800, 500, 200, 40)],
    ["on the display's right edge (it belongs to the next display)", hit(3520 - 80, 500)],
    ["on the display's bottom edge", hit(2720, 1000 - 20)],
  ])("ignores an element whose centre lies %s", async (_name, answer) => {
    expect(await findAxTarget("Export", null, searches(answer))).toBeNull();
  });

  it("takes an element whose centre lies on the display's left or top edge", async () => {
    near(await findAxTarget("Export", null, searches(hit(1920 - 80, -20))), { x: 0, y: 0, w: 0.05, h: 0.02 });
  });

  it("keeps the model's region when the pointer's display is not known", async () => {
    expect(await findAxTarget("Export", MODEL, searches(hit(2720, 500), undefined, null))).toBe(MODEL);
  });

  it("grows the model's region by at least 0.02 for the centre test", async () => {
    const tiny: Region = { x: 0.5, y: 0.5, w: 0.001, h: 0.001 };
    // Centre 0.015 right of the tiny region: inside the 0.02 growth, outside a growth by its size.
    const inside = await findAxTarget("Export", tiny, searches(hit(1920 + 0.516 * 1600 - 8, 500, 16, 1)));
    expect(inside).not.toBe(tiny);
    const outside = await findAxTarget("Export", tiny, searches(hit(1920 + 0.53 * 1600 - 8, 500, 16, 1)));
    expect(outside).toBe(tiny);
  });

  it("takes any place on the display without a model region", async () => {
    near(await findAxTarget("Export", null, searches(hit(1920 + 160, 100))), { x: 0.1, y: 0.1, w: 0.1, h: 0.04 });
  });
});

describe("findOcrTarget", () => {
  const line = (x: number, y: number, w = 0.1, h = 0.04): OcrElementAnswer => ({
    ok: true,
    found: true,
    confidence: 1,
    x,
    y,
    w,
    h,
  });

  it("takes the line's box, already in fractions of the screenshot, clipped", async () => {
    near(await findOcrTarget("Export", "jpeg", MODEL, searches(new Error("unused"), line(0.52, 0.49))), {
      x: 0.52,
      y: 0.49,
      w: 0.1,
      h: 0.04,
    });
    near(await findOcrTarget("Export", "jpeg", null, searches(new Error("unused"), line(0.95, 0.1))), {
      x: 0.95,
      y: 0.1,
      w: 0.05,
      h: 0.04,
    });
  });

  it("sends the label and the screenshot", async () => {
    const s = searches(new Error("unused"), line(0.52, 0.49));
    await findOcrTarget("Export", "jpeg", MODEL, s);
    expect(s.findOcrElement).toHaveBeenCalledWith("Export", "jpeg");
  });

  it.each([
    ["no label", "", "jpeg", line(0.5, 0.5)],
    ["no screenshot", "Export", "", line(0.5, 0.5)],
    ["a failed search", "Export", "jpeg", new Error("ocr parse error: x")],
    ["an image that did not decode", "Export", "jpeg", { ok: false, reason: "decode_failed" } as OcrElementAnswer],
    ["nothing found", "Export", "jpeg", { ok: true, found: false, reason: "low_confidence" } as OcrElementAnswer],
    ["a line far from the model's region", "Export", "jpeg", line(0.1, 0.1)],
    ["an empty box", "Export", "jpeg", line(0.5, 0.5, 0, 0.04)],
  ])("keeps the model's region for %s", async (_name, label, jpeg, answer) => {
    expect(await findOcrTarget(label, jpeg, MODEL, searches(new Error("unused"), answer))).toBe(MODEL);
  });

  it("is how a target far from the accessibility hit is still found", async () => {
    const s = searches(hit(1920 + 320 - 80, 200 - 20), line(0.52, 0.49));
    const ax = await findAxTarget("Export", MODEL, s);
    expect(ax).toBe(MODEL);
    near(await findOcrTarget("Export", "jpeg", ax, s), { x: 0.52, y: 0.49, w: 0.1, h: 0.04 });
  });
});
