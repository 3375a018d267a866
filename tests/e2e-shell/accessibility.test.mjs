// The screen-guidance searches in the real product: a GTK application in front, its controls found
// from the main page's bridge by the accessibility search and by text recognition on a JPEG the
// page's own engine made of the screen, the focused element, and the change counter moving.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { AxFixture as Fixture } from "./ax-fixture.mjs";
import { sleep } from "./processes.mjs";
import { writePng } from "./x11.mjs";

// The counter once it has stopped moving (an application coming to the front reports a few
// layout changes of its own).
async function settled(page) {
  let value = await page.invoke("ax_change_seq");
  for (let i = 0; i < 40; i++) {
    await sleep(250);
    const now = await page.invoke("ax_change_seq");
    if (now === value) return now;
    value = now;
  }
  return value;
}

test("a GTK application's controls are found by accessibility and by text recognition", async (t) => {
  const session = await startSession({ name: "accessibility" });
  t.after(() => session.stop());
  if (!session.config.axFixture) {
    t.skip("this tree has no accessibility fixture (tests/x11-ax not built)");
    return;
  }
  await session.launch();
  const main = await session.mainWindow();
  const page = await session.page();

  const fixture = new Fixture(session, ["--at", "300,200"]);
  const ready = await fixture.ready();
  await session.x11.activate(ready.window);

  // The accessibility search walks the application in front; it registers with the bus a
  // moment after its window maps.
  const found = await waitUntil(
    async () => {
      const answer = await page.invoke("find_ax_element", { target: "export" });
      return answer.found ? answer : undefined;
    },
    "the Export button by accessibility",
  );
  // Every member, and no other (the order of keys does not survive WebKit's transfer of a reply).
  assert.deepEqual(Object.keys(found).sort(), ["confidence", "found", "h", "ok", "role", "title", "w", "x", "y"]);
  assert.deepEqual(found, { confidence: 1, found: true, ok: true, role: "AXButton", title: "Export", ...ready.exportButton });
  assert.equal((await page.invoke("find_ax_element", { target: "Save as" })).title, "Save As");
  assert.deepEqual(await page.invoke("find_ax_element", { target: "Print" }), {
    found: false,
    ok: true,
    reason: "low_confidence",
  });
  assert.deepEqual(await page.invoke("find_ax_element", { target: " … " }), {
    found: false,
    ok: true,
    reason: "empty_target",
  });

  const focused = await page.invoke("get_focused_ax_element");
  assert.equal(focused.ok, true, JSON.stringify(focused));
  assert.equal(focused.role, "AXTextField");
  assert.ok(focused.w > 1 && focused.h > 1, JSON.stringify(focused));

  // Text recognition on JPEGs drawn by the page's own engine from what the X server shows of the
  // fixture window, placed where it is on the screen: at the screen's size, and shrunk as the
  // screen capture hands a 1920x1080 screen on (1568 pixels wide), on a light and a dark desktop.
  const info = await session.x11.windowInfo(ready.window);
  const shot = await session.x11.screenshot(ready.window);
  writePng(shot, join(session.scratch, "fixture-window.png"));
  const screenJpeg = (scale, background) =>
    page.evaluate(
      (rgbBase64, width, height, left, top, k, fill) => {
        const rgb = Uint8Array.from(atob(rgbBase64), (c) => c.charCodeAt(0));
        const window = document.createElement("canvas");
        window.width = width;
        window.height = height;
        const pixels = window.getContext("2d").createImageData(width, height);
        for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
          pixels.data[j] = rgb[i];
          pixels.data[j + 1] = rgb[i + 1];
          pixels.data[j + 2] = rgb[i + 2];
          pixels.data[j + 3] = 255;
        }
        window.getContext("2d").putImageData(pixels, 0, 0);
        const screen = document.createElement("canvas");
        screen.width = Math.round(1920 * k);
        screen.height = Math.round(1080 * k);
        const context = screen.getContext("2d");
        context.fillStyle = fill;
        context.fillRect(0, 0, screen.width, screen.height);
        context.drawImage(window, left * k, top * k, width * k, height * k);
        return screen.toDataURL("image/jpeg", 0.85).replace(/^data:image\/jpeg;base64,/, "");
      },
      Buffer.from(shot.rgb).toString("base64"),
      shot.width,
      shot.height,
      info.x,
      info.y,
      scale,
      background,
    );
  const button = ready.exportButton;
  let jpeg;
  for (const [scale, background] of [
    [1, "#ffffff"],
    [1, "#3c4650"],
    [1568 / 1920, "#ffffff"],
    [1568 / 1920, "#3c4650"],
  ]) {
    const picture = `${Math.round(1920 * scale)}x${Math.round(1080 * scale)} on ${background}`;
    jpeg = await screenJpeg(scale, background);
    writeFileSync(join(session.scratch, `screen-${picture.replace(/[^0-9a-z]/g, "-")}.jpg`), Buffer.from(jpeg, "base64"));
    const read = await page.invoke("find_ocr_element", { target: "Save As", imageBase64: jpeg });
    assert.deepEqual(Object.keys(read).sort(), ["confidence", "found", "h", "ok", "w", "x", "y"], `${picture}: ${JSON.stringify(read)}`);
    assert.equal(read.confidence, 1, picture);
    // The box is the "Save As" button's text, below the Export button, in the picture's fractions.
    const centre = { x: (read.x + read.w / 2) * 1920, y: (read.y + read.h / 2) * 1080 };
    assert.ok(centre.x > button.x && centre.x < button.x + button.w, `${picture}: x ${centre.x} within ${JSON.stringify(button)}`);
    assert.ok(
      centre.y > button.y + button.h && centre.y < button.y + 2 * button.h + 12,
      `${picture}: y ${centre.y} in the row below ${JSON.stringify(button)}`,
    );
  }
  assert.deepEqual(await page.invoke("find_ocr_element", { target: "Save As", imageBase64: `data:image/jpeg;base64,${jpeg}` }), {
    ok: false,
    reason: "decode_failed",
  });

  // The change counter: a new window of the application in front counts, and so does another
  // application coming to the front.
  assert.equal(await page.invoke("start_ax_observer"), null);
  let before = await settled(page);
  await fixture.open();
  await waitUntil(async () => (await page.invoke("ax_change_seq")) > before, "the counter to see the new window");
  before = await settled(page);
  await session.x11.activate(main.id);
  await waitUntil(async () => (await page.invoke("ax_change_seq")) > before, "the counter to see our activation");

  // Our own window in front: the search walks our own tree and still answers, because the main
  // loop that serves it is never the one waiting.
  const began = Date.now();
  const own = await page.invoke("find_ax_element", { target: "Export" });
  assert.equal(own.ok, true, JSON.stringify(own));
  assert.ok(Date.now() - began < 5000, `the search of our own window took ${Date.now() - began} ms`);

  assert.equal(await page.invoke("stop_ax_observer"), null);
  const stopped = await settled(page);
  await session.x11.activate(ready.window);
  await fixture.open();
  assert.equal(await settled(page), stopped);
});
