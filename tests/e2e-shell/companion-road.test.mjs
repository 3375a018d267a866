// The step-by-step guide in the real product: a GTK application in front with an "Export" button,
// the service's scripted answer pointing roughly at it, the companion's ring drawn over the
// button's real frame (found by accessibility), and a real click on the button, seen by the
// input tap, advancing the guide to its next step.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { AxFixture } from "./ax-fixture.mjs";
import { startSession, waitUntil } from "./harness.mjs";
import { decodeXwd, writePng } from "./x11.mjs";

const SCREEN = { width: 1920, height: 1080 };

const sse = (event) => ({
  headers: { "Content-Type": "text/event-stream" },
  body: `data: ${JSON.stringify({ type: "instruction", instruction: event.instruction })}\n\n` +
    `data: ${JSON.stringify({ type: "final", done: false, ...event })}\n\n`,
});

test("the companion rings the Export button and a real click on it moves to the next step", async (t) => {
  const session = await startSession({ name: "companion-road", compositor: true });
  t.after(() => session.stop());
  if (!session.config.axFixture) {
    t.skip("this tree has no accessibility fixture (tests/x11-ax not built)");
    return;
  }
  const product = await session.launch();
  const page = await session.page();

  const fixture = new AxFixture(session, ["--at", "300,200"]);
  const ready = await fixture.ready();
  await session.x11.activate(ready.window);
  const button = ready.exportButton;
  // The accessibility search finds the button once the fixture registered with the bus.
  await waitUntil(async () => (await page.invoke("find_ax_element", { target: "Export" })).found, "the fixture on the bus");

  // The model's rough box: the button's place shifted and grown by a few pixels.
  const rough = {
    x: (button.x - 6) / SCREEN.width,
    y: (button.y + 4) / SCREEN.height,
    w: (button.w + 14) / SCREEN.width,
    h: (button.h + 6) / SCREEN.height,
  };
  session.fake.on("GET", "/api/guide/pack", { json: { app_key: "ax-fixture", app_label: "Fixture", grounding_hints: {} } });
  session.fake.on("POST", "/api/guide/plan", { json: { plan: { subgoals: ["Export the report", "Save it"], cursor: 0 } } });
  session.fake.on("POST", "/api/guide/next", (req) =>
    req.json?.acted_on_target
      ? sse({ instruction: "Choose where to save it", why: "The export asks for a folder" })
      : sse({ instruction: "Click Export", why: "It saves the report", region: rough, target_label: "Export" }),
  );

  // The main window's hand-over, as a deploy leaves it: the user id for the agent and the seeds.
  assert.equal(await page.invoke("set_agent_user_id", { userId: "u-road" }), null);
  await page.evaluate(() => {
    localStorage.setItem("mentor_seed_goal", "Export the report");
    localStorage.setItem("mentor_seed_self_reveal", "1");
    return true;
  });
  assert.equal(await page.invoke("open_cursor_companion"), null);
  const companion = await session.page("/companion.html");
  await companion.waitFor(() => document.querySelector(".companion-instruction")?.textContent === "Click Export", {
    timeoutMs: 30_000,
  });
  const first = session.fake.requests("POST", "/api/guide/next")[0];
  assert.equal(first.headers["x-user-id"], "u-road");
  const body = JSON.parse(first.body);
  assert.equal(body.goal, "Export the report");
  assert.equal(body.screens.length, 1);
  // The pointer and the display come from the shell's monitor list.
  assert.deepEqual([body.display_width, body.display_height], [SCREEN.width, SCREEN.height]);
  assert.equal(typeof body.cursor_x, "number");

  // The companion window covers the screen, so page pixels are screen pixels. The ring sits on
  // the button's own frame, 3 px clear of it, not on the model's rough box.
  const expected = { left: button.x - 3, top: button.y - 3, width: button.w + 6, height: button.h + 6 };
  const ring = await companion.waitFor(
    (want) => {
      const el = document.querySelector(".companion-ring");
      if (!el) return null;
      const r = el.getBoundingClientRect();
      const got = { left: r.left, top: r.top, width: r.width, height: r.height };
      return Object.keys(want).every((k) => Math.abs(got[k] - want[k]) <= 1) ? got : null;
    },
    { args: [expected], timeoutMs: 15_000 },
  ).catch(async (error) => {
    const now = await companion.evaluate(() => {
      const r = document.querySelector(".companion-ring")?.getBoundingClientRect();
      return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
    });
    throw new Error(`ring ${JSON.stringify(now)}, expected ${JSON.stringify(expected)}: ${error}`);
  });
  assert.ok(ring);
  assert.equal(
    await companion.text('[data-affordance-id="pelloch-step-progress"]'),
    "Step 1 of 2",
  );
  // The companion cursor flies to 11 px right of the button, at its middle.
  await companion.waitFor(
    (x, y) => {
      const el = document.querySelector(".companion-cursor");
      return el && Math.abs(Number(el.dataset.x) - x) <= 1 && Math.abs(Number(el.dataset.y) - y) <= 1;
    },
    { args: [button.x + button.w + 11, button.y + button.h / 2] },
  );
  const overlay = (await session.x11.windowsOf(product.pid)).find((w) => w.mapped && w.name === "Zizuza Companion");
  assert.ok(overlay, "the companion window is mapped");
  // What the screen shows, kept to look at: the ring around the button, the companion beside it.
  writePng(decodeXwd(await session.x11.run("xwd", ["-silent", "-root"], { binary: true })), join(session.scratch, "companion-ring.png"));

  // A real click on the button, through the companion window that lets it pass.
  const info = await session.x11.windowInfo(ready.window);
  await session.x11.click(ready.window, button.x - info.x + button.w / 2, button.y - info.y + button.h / 2);
  await companion.waitFor(
    () => document.querySelector(".companion-instruction")?.textContent === "Choose where to save it",
    { timeoutMs: 15_000 },
  );
  const acted = session.fake.requests("POST", "/api/guide/next").map((r) => JSON.parse(r.body)).find((b) => b.acted_on_target);
  assert.equal(acted.current_instruction, "Click Export");
  assert.equal(await companion.text(".companion-why"), "The export asks for a folder");
  // The ring of the step done goes with the next step's first paint, which may follow its words.
  await companion.waitFor(() => document.querySelector(".companion-ring") === null);
});
