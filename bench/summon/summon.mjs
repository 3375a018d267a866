// Summon timing of the real executable, run by hand (never in CI):
//
//   cmake -S . -B build/loopback -G Ninja -DORRIVALE_LOOPBACK_BACKEND=ON -DORRIVALE_BENCH=ON
//   cmake --build build/loopback --target orrivale context_fixture bench_summon_probe
//   node --experimental-websocket --disable-warning=ExperimentalWarning bench/summon/summon.mjs [rounds]
//
// On a desktop of the end-to-end harness with openbox and a compositing manager, with the agent
// on and a window with selected text in front, each round presses the agent shortcut through
// XTEST and times the press until the island window is mapped (bench_summon_probe). The summon
// waits on purpose for the selection capture (250 ms) and, when it hides a visible main window,
// 150 ms more; the figure of interest is what the summon takes beyond those waits. The first
// round hides the main window; the others find it hidden. Prints every round and the median
// beyond the fixed waits.
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { startSession, waitUntil } from "../../tests/e2e-shell/harness.mjs";
import { ChildProcess, sleep } from "../../tests/e2e-shell/processes.mjs";

const rounds = Number(process.argv[2] ?? 9);
const run = promisify(execFile);
const ISLAND = "Orrivale Agent";

const session = await startSession({ name: "summon-bench", compositor: true });
try {
  const product = await session.launch();
  const page = await session.page();
  await page.invoke("enable_agent", { userId: "u-bench" });
  const fixture = session.track(
    new ChildProcess(
      "context fixture",
      join(session.config.buildDir, "tests/x11-context/context_fixture"),
      ["entry", "some selected words", "0", "13"],
      { env: session.programEnv() },
    ),
  );
  await waitUntil(() => fixture.output.includes("ready"), "the fixture to have the focus");

  const figures = [];
  for (let round = 0; round < rounds + 1; round += 1) {
    const { stdout } = await run(join(session.config.buildDir, "bench/summon/bench_summon_probe"), [ISLAND], {
      env: session.programEnv(),
    });
    const { map_ms } = JSON.parse(stdout);
    if (map_ms < 0) throw new Error(`no island was mapped:\n${product.output.slice(-4000)}`);
    const fixed = round === 0 ? 400 : 250;
    figures.push({ round, map_ms, fixed_ms: fixed, beyond_ms: Math.round((map_ms - fixed) * 10) / 10 });
    // Let the background capture end, then close the island for the next round.
    await sleep(1500);
    await page.invoke("close_agent_island");
    await waitUntil(
      async () => !(await session.x11.windowsOf(product.pid)).some((w) => w.mapped && w.name === ISLAND),
      "the island to close",
    );
    await sleep(300);
  }
  for (const figure of figures) console.log(JSON.stringify(figure));
  const beyond = figures.slice(1).map((f) => f.beyond_ms).sort((a, b) => a - b);
  console.log(
    JSON.stringify({
      first_round_beyond_ms: figures[0].beyond_ms,
      median_beyond_ms: beyond[Math.floor(beyond.length / 2)],
      rounds,
    }),
  );
} finally {
  await session.stop();
}
