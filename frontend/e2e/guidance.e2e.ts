import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, openFixture, useBrowserSuite, withShell, type ShellShim } from "./harness";

useBrowserSuite();

let page: Page;
let shell: ShellShim;

beforeEach(async () => {
  shell = await withShell(context, { platform: "linux" });
  page = await context.newPage();
  await openFixture(page, fake);
});

/** A PNG drawn by the page's engine: the left half red, the right half blue. */
function png(width: number, height: number): Promise<string> {
  return page.evaluate(
    ({ w, h }) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const x = c.getContext("2d")!;
      x.fillStyle = "#ff0000";
      x.fillRect(0, 0, w / 2, h);
      x.fillStyle = "#0000ff";
      x.fillRect(w / 2, 0, w / 2, h);
      return c.toDataURL("image/png").replace(/^data:image\/png;base64,/, "");
    },
    { w: width, h: height },
  );
}

/** The capture as the page holds it, with the JPEG decoded again to read its size. */
function capture() {
  return page.evaluate(async () => {
    const { captureCursorDisplay } = window.__orr.guidance as typeof import("../src/lib/guidance/screen-capture");
    const captured = await captureCursorDisplay();
    if (!captured) return null;
    const jpeg = new Image();
    jpeg.src = `data:image/jpeg;base64,${captured.screen.b64}`;
    await jpeg.decode();
    const { b64: _b64, ...screen } = captured.screen;
    const corner = captured.full.read(captured.full.width - 4, 0, 4, 4);
    return {
      screen,
      jpeg: [jpeg.naturalWidth, jpeg.naturalHeight],
      signature: [captured.signature.length, captured.signature[0], captured.signature[1023]],
      full: [captured.full.width, captured.full.height],
      corner: corner && Array.from(corner.data.slice(0, 4)),
    };
  });
}

const screen = (index: number, base64: string, cursor: boolean) => ({
  index,
  base64,
  width: 0,
  height: 0,
  is_cursor_display: cursor,
});

describe("captureCursorDisplay", () => {
  it("sends the cursor display as a JPEG of the allowed size, with its signature and its full picture", async () => {
    const other = await png(64, 40);
    const large = await png(5120, 2880);
    shell.answer("capture_screen_only", {
      screens: [screen(0, other, false), screen(1, large, true)],
      screenshot_status: "captured",
    });
    expect(await capture()).toEqual({
      screen: { width: 2539, height: 1428, index: 1, isCursorDisplay: true },
      jpeg: [2539, 1428],
      // Red at the top left, blue at the bottom right.
      signature: [1024, 76, 29],
      full: [5120, 2880],
      corner: [0, 0, 255, 255],
    });
  });

  it("keeps the first display when none is the cursor's, at its own size when it fits", async () => {
    shell.answer("capture_screen_only", {
      screens: [screen(3, await png(1568, 980), false), screen(4, await png(64, 40), false)],
      screenshot_status: "captured",
    });
    expect(await capture()).toMatchObject({
      screen: { width: 1568, height: 980, index: 3, isCursorDisplay: true },
      jpeg: [1568, 980],
    });
  });

  it.each([
    ["no display", () => ({ screens: [], screenshot_status: "permission_denied" })],
    ["a picture that is not a PNG", () => ({ screens: [screen(0, "AAAA", true)], screenshot_status: "captured" })],
    [
      "a failed capture",
      () => {
        throw "capture failed";
      },
    ],
  ])("gives none for %s", async (_name, answer) => {
    shell.answer("capture_screen_only", answer);
    expect(await capture()).toBeNull();
  });
});
