// The island and the cursor companion are transparent windows: under a compositing manager
// without a GPU each of their frames must replace the last one on screen, so what a page stops
// drawing leaves no pixels behind.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";

// Pixels of an image that are (nearly) the marker's colour.
const markerPixels = ({ rgb }) => {
  let count = 0;
  for (let i = 0; i < rgb.length; i += 3) if (rgb[i] > 240 && rgb[i + 1] < 16 && rgb[i + 2] > 240) count++;
  return count;
};

// Two animation frames: the page has painted what its document now holds.
const painted = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));

const windows = [
  {
    name: "island",
    title: "Orrivale Agent",
    async open(session, main) {
      await main.invoke("store_session_token", { url: session.backendUrl, token: "tok-frames" });
      assert.equal(await main.invoke("enable_agent", { userId: "u-frames" }), null);
      const program = join(session.config.buildDir, "tests/x11-context/context_fixture");
      const fixture = session.track(
        new ChildProcess("context fixture", program, ["entry", "Selected words", "0", "8"], { env: session.programEnv() }),
      );
      await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");
      await session.x11.key("super+shift+space");
      const island = await session.page("/island.html");
      await island.waitFor(() => document.querySelector(".island-selected-text")?.textContent, { timeoutMs: 20_000 });
      return island;
    },
  },
  {
    name: "companion",
    title: "Zizuza Companion",
    async open(session, main) {
      assert.equal(await main.invoke("set_agent_user_id", { userId: "u-frames" }), null);
      assert.equal(await main.invoke("open_cursor_companion"), null);
      const companion = await session.page("/companion.html");
      await companion.waitFor(() => !!document.querySelector("#root")?.firstElementChild, { timeoutMs: 20_000 });
      return companion;
    },
  },
];

for (const { name, title, open } of windows) {
  test(`what the ${name} stops drawing leaves the screen under a compositor`, async (t) => {
    const session = await startSession({ name: `frames-${name}`, compositor: true });
    t.after(() => session.stop());
    await session.launch();
    const page = await open(session, await session.page());
    const window = await waitUntil(
      async () => (await session.x11.windowsOf(session.product.pid)).find((w) => w.mapped && w.name === title),
      `the ${name}'s window`,
    );

    // A frame that covers the whole window in an opaque colour, then one without it (a card that
    // shrinks to nothing): the second frame's transparent area shows what lies below, not the first.
    await page.evaluate(() => {
      const marker = document.createElement("div");
      marker.id = "e2e-marker";
      marker.style.cssText = "position:fixed;inset:0;background:rgb(255,0,255);z-index:2147483647";
      document.body.append(marker);
      return true;
    });
    await painted(page);
    const area = window.width * window.height;
    await waitUntil(
      async () => markerPixels(await session.x11.screenOver(window)) > area / 2,
      "the screen to show the marker's frame",
    );

    await page.evaluate(() => {
      document.getElementById("e2e-marker").remove();
      return true;
    });
    await painted(page);
    let left;
    await waitUntil(
      async () => {
        left = markerPixels(await session.x11.screenOver(window));
        return left === 0;
      },
      "the marker's frame to leave the screen",
      { timeoutMs: 5_000 },
    ).catch((error) => {
      throw new Error(`${error.message}: ${left} of ${area} pixels still show it`);
    });
  });
}
