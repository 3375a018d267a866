// The coach in the real product: holding Ctrl+Shift over another application opens the companion
// window, whose page shows the coach's ghost at the pointer with help options for the screen, and
// releasing the chord over an option hands it to the companion's guidance as a coach goal.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { ChildProcess } from "./processes.mjs";

const OPTION = { id: "o1", label: "Fill in the entry", goal: "Type a name into the entry" };

test("a Ctrl+Shift hold over a window shows the coach's ghost at the pointer", async (t) => {
  const session = await startSession({ name: "coach", compositor: true });
  t.after(() => session.stop());
  const { fake } = session;
  fake.on("POST", "/api/guide/coach/predict", { json: { options: [OPTION] } });

  const product = await session.launch();
  const main = await session.page();
  await main.invoke("store_session_token", { url: session.backendUrl, token: "tok-coach" });
  assert.equal(await main.invoke("enable_agent", { userId: "u-coach" }), null);

  const program = join(session.config.buildDir, "tests/x11-context/context_fixture");
  const fixture = session.track(
    new ChildProcess("context fixture", program, ["entry", "Some words", "0", "4"], { env: session.programEnv() }),
  );
  await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");
  const [shown] = (await session.x11.windowsOf(fixture.pid)).filter((w) => w.mapped && w.width > 50);
  assert.ok(shown, "the fixture's window");
  const pointer = { x: shown.x + Math.round(shown.width / 2), y: shown.y + Math.round(shown.height / 2) };
  await session.x11.run("xdotool", ["mousemove", String(pointer.x), String(pointer.y)]);

  // The chord stays down until the ghost is there: the page asks whether it is still held.
  await session.x11.run("xdotool", ["keydown", "ctrl+shift"]);
  try {
    const companion = await session.page("/companion.html");
    const ghost = await companion.waitFor(
      () => {
        const el = document.querySelector('[data-component="CoachGhost"]');
        return el && [el.style.left, el.style.top];
      },
      { timeoutMs: 20_000 },
    );
    // The companion window covers the screen from its top-left corner at scale 1.
    const window = (await session.x11.windowsOf(product.pid)).find((w) => w.mapped && w.name === "Zizuza Companion");
    assert.deepEqual(ghost, [`${pointer.x - window.x}px`, `${pointer.y - window.y}px`]);

    // The options for what is on screen: asked with the screenshot and the ghost's place.
    const option = await companion.waitFor(
      () => {
        const el = document.querySelector('[data-affordance-id="coach-option-o1"]');
        if (!el) return null;
        const box = el.getBoundingClientRect();
        return { text: el.textContent, x: box.x + box.width / 2, y: box.y + box.height / 2 };
      },
      { timeoutMs: 20_000 },
    );
    assert.equal(option.text, OPTION.label);
    const [asked] = fake.requests("POST", "/api/guide/coach/predict");
    const body = JSON.parse(asked.body);
    assert.equal(asked.headers["x-user-id"], "u-coach");
    assert.equal(body.screens.length, 1);
    assert.ok(body.screens[0].base64.length > 100, "a screenshot");
    assert.ok(Math.abs(body.cursor_x - (pointer.x - window.x) / window.width) < 1e-6);

    // Releasing the chord over the option hands it to the guidance as a coach goal.
    await session.x11.run("xdotool", [
      "mousemove",
      String(Math.round(window.x + option.x)),
      String(Math.round(window.y + option.y)),
    ]);
  } finally {
    await session.x11.run("xdotool", ["keyup", "ctrl+shift"]);
  }
  await waitUntil(() => fake.requests("POST", "/api/guide/next").length > 0, "the companion's first turn");
  const next = JSON.parse(fake.requests("POST", "/api/guide/next")[0].body);
  assert.equal(next.goal, OPTION.goal);
  assert.equal(next.coach, true);
});
