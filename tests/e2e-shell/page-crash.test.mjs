// A page whose web process ends comes back: the main page's process killed from outside, the
// window reloads its page, which answers the bridge again, and the collector's sync goes on.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";
import { descendants } from "./processes.mjs";

const TOKEN = ["e2e", "crash", "7d1f"].join("-");
const SOURCES = "/api/integrations/desktop/sources";

function webProcesses(pid) {
  return descendants(pid).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").trim().startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

test("killing the main page's web process reloads the page, which answers the bridge; sync goes on", async (t) => {
  const session = await startSession({ name: "page-crash", model: true });
  t.after(() => session.stop());
  await session.model.setSources({ device_id: "device-e2e", coding_projects: [], folders: [] });
  await session.launch();
  let page = await session.page();
  await page.invoke("store_session_token", { url: session.backendUrl, token: TOKEN });
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'));
  await page.evaluate(() => { window.__e2eBeforeCrash = true; });

  // Only the main window is open, so its process is the one web process.
  const [process] = await waitUntil(() => {
    const found = webProcesses(session.product.pid);
    return found.length === 1 ? found : undefined;
  }, "the main page's one web process");
  page.close();
  globalThis.process.kill(process, "SIGKILL");

  await waitUntil(() => /the page of window `main` stopped: its web process crashed; reloading it/.test(session.product.output),
    "the log to say why the page reloads", { timeoutMs: 10_000 });
  page = await session.page("/index.html", { timeoutMs: 10_000 });
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'), { timeoutMs: 10_000 });
  assert.equal(await page.evaluate(() => window.__e2eBeforeCrash ?? false), false, "the page was loaded anew");
  assert.equal(session.product.running, true);
  const [replacement] = webProcesses(session.product.pid);
  assert.ok(replacement && replacement !== process, "a new web process serves the page");

  // The bridge answers, and a sync pass it asks for reaches the service.
  const listed = (await session.model.state()).requests.filter((r) => r.path === SOURCES).length;
  assert.equal(await page.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
  await waitUntil(async () => (await session.model.state()).requests.filter((r) => r.path === SOURCES).length > listed,
    "a sync pass after the reload", { timeoutMs: 20_000 });
});
