// Start-up benchmark of the real executable, run by hand (never in CI):
//
//   cmake -S . -B build/loopback -G Ninja -DORRIVALE_LOOPBACK_BACKEND=ON -DORRIVALE_BENCH=ON
//   cmake --build build/loopback --target orrivale bench_bare_webview bench_startup_probe
//   node --experimental-websocket --disable-warning=ExperimentalWarning bench/startup/startup.mjs [rounds]
//
// ORR_BENCH_PRODUCT names another build of the executable to measure (of the same configuration),
// for a comparison before and after a change. Both windows start as a stranger: the service
// answers their "who is signed in" read with 401 (ORR_BENCH_AUTH_ME_STATUS sets another status).
// ORR_BENCH_RETURNING=1 times a returning user instead: the product is signed in and has shown
// the chat once before each measured start, which then ends when the chat has settled. The bare
// window cannot be signed in, so this mode measures the product alone.
//
// Each round starts, cold (a fresh desktop and home folder from the end-to-end harness, the fake
// service as the backend), the product and a bare WebKitGTK window that loads the same built pages
// from the fake service over loopback, in alternating order. The probe times, from the program's
// start, the first painted frame and the last change of the window's contents; then the memory of
// the program and every process it started is read as PSS (shared pages counted once). Prints the
// medians and the ratio product / bare window.
import { join } from "node:path";
import { readFileSync } from "node:fs";
import { loadConfig, startSession } from "../../tests/e2e-shell/harness.mjs";
import { ChildProcess, descendants, firstLine } from "../../tests/e2e-shell/processes.mjs";
import { installConversations } from "../../tests/fake-service/conversations.mjs";

const rounds = Number(process.argv[2] ?? 9);
// Rows at the top of both windows left out of the comparison: the product draws its menu bar there
// with the window itself, so only the page's own area tells when the page painted.
const SKIP_TOP = 48;
const config = loadConfig();
const AUTH_ME_STATUS = Number(process.env.ORR_BENCH_AUTH_ME_STATUS ?? 401);
const RETURNING = process.env.ORR_BENCH_RETURNING === "1";
const TOKEN = ["bench", "returning", "5d21c8"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

/** Signs the product in and lets it show the chat once, as the last visit of a returning user. */
async function signInBefore(session) {
  session.fake.signIn({ token: TOKEN, user: USER });
  session.fake.eventStream("/api/events");
  session.fake.on("POST", "/api/notifications/activity", { status: 204 });
  session.fake.on("POST", "/api/notifications/seen", { status: 204 });
  installConversations(session.fake, { userId: USER.id }).addConversation({
    id: "general",
    kind: "general",
    title: "Pelloch",
  });
  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => !!document.querySelector('[data-component="ChatScreen"]'));
  await session.kill("SIGTERM");
}

// The memory of the program and of every process it started, as PSS, in all and by process name
// (the program itself, WebKit's web and network processes).
function pssKiB(pid) {
  const parts = {};
  let total = 0;
  for (const one of [pid, ...descendants(pid)]) {
    try {
      const match = readFileSync(`/proc/${one}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (!match) continue;
      const name = one === pid ? "program" : readFileSync(`/proc/${one}/comm`, "utf8").trim();
      parts[name] = (parts[name] ?? 0) + Number(match[1]);
      total += Number(match[1]);
    } catch {
      /* ended meanwhile */
    }
  }
  return { total, parts };
}

async function measure(kind, index) {
  // The fake service serves the built pages, with their runtime configuration, to the bare window.
  const session = await startSession({ name: `startup-bench/${kind}-${index}`, roots: { "/": config.webDist } });
  try {
    if (RETURNING) await signInBefore(session);
    else session.fake.on("GET", "/api/auth/me", { status: AUTH_ME_STATUS, json: { detail: "Not authenticated" } });
    const program =
      kind === "product"
        ? [process.env.ORR_BENCH_PRODUCT ?? session.config.product]
        : [join(session.config.buildDir, "bench/startup/bench_bare_webview"), `${session.fake.origin}/`];
    const probe = new ChildProcess(
      "probe",
      join(session.config.buildDir, "bench/startup/bench_startup_probe"),
      ["--name", "Orrivale", "--skip-top", String(SKIP_TOP), "--", ...program],
      { env: session.programEnv(), stdio: ["pipe", "pipe", "pipe"], readStdout: true },
    );
    session.track(probe);
    const line = JSON.parse(await firstLine(probe.child.stdout, `${kind} start-up`, 60_000));
    if (line.first_paint_ms < 0) throw new Error(`${kind} never painted: ${probe.output}`);
    const memory = pssKiB(line.pid);
    line.pss_kib = memory.total;
    line.pss_parts = memory.parts;
    return line;
  } finally {
    await session.stop();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const results = { product: [], bare: [] };
const kinds = RETURNING ? ["product"] : ["product", "bare"];
for (let i = 0; i < rounds; i++) {
  const order = RETURNING ? kinds : i % 2 === 0 ? ["product", "bare"] : ["bare", "product"];
  for (const kind of order) {
    const one = await measure(kind, i);
    results[kind].push(one);
    console.log(
      `round ${i + 1} ${kind.padEnd(7)} window ${one.window_ms.toFixed(0)} ms, first paint ${one.first_paint_ms.toFixed(0)} ms, ` +
        `last change ${one.last_change_ms.toFixed(0)} ms, ${(one.pss_kib / 1024).toFixed(0)} MB PSS (${one.samples} frames read)`,
    );
  }
}

const summary = {};
for (const kind of kinds) {
  summary[kind] = {
    first_paint_ms: median(results[kind].map((r) => r.first_paint_ms)),
    last_change_ms: median(results[kind].map((r) => r.last_change_ms)),
    pss_mib: median(results[kind].map((r) => r.pss_kib)) / 1024,
  };
}
console.log(`\nmedians over ${rounds} rounds`);
for (const kind of kinds) {
  const names = [...new Set(results[kind].flatMap((r) => Object.keys(r.pss_parts)))];
  const each = names.map((name) => `${name} ${(median(results[kind].map((r) => r.pss_parts[name] ?? 0)) / 1024).toFixed(0)} MB`);
  console.log(`${kind.padEnd(7)} PSS by process: ${each.join(", ")}`);
}
console.log(`                 product    bare window   ratio`);
for (const [label, key, unit] of [
  ["first paint", "first_paint_ms", "ms"],
  ["last change", "last_change_ms", "ms"],
  ["memory (PSS)", "pss_mib", "MB"],
]) {
  const p = summary.product[key];
  const b = summary.bare?.[key] ?? NaN;
  console.log(`${label.padEnd(14)} ${p.toFixed(0).padStart(7)} ${unit} ${b.toFixed(0).padStart(9)} ${unit}   ${(p / b).toFixed(2)}×`);
}
