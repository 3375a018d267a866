// A hostile group app in the product's own engine: from inside its frame it tries the shell's
// bridge with every command the pages know, without the per-launch key and with a guessed one,
// and then tells what it heard through the one way out it has (its own records, through the
// page's app bridge). Nothing may answer it, and the page's bridge still answers the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { test } from "node:test";
import { installApps } from "../fake-service/apps.mjs";
import { installChannels } from "../fake-service/channels.mjs";
import { installCommunities } from "../fake-service/communities.mjs";
import { installDms } from "../fake-service/dms.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "apps", "ana", "7d21"].join("-");
const ANA = { id: "u1", name: "Ana Example", display_name: "Ana", username: "ana", has_app_access: true };

// The command names the pages call the shell with.
const commandsSource = readFileSync(resolve(import.meta.dirname, "../../frontend/src/lib/core/commands.ts"), "utf8");
const CATALOG = [...new Set([...commandsSource.matchAll(/invoke(?:<[^>]*>)?\(\s*"([^"]+)"/g)].map((m) => m[1]))];

// Runs inside the app's frame. Every attempt counts as answered when its promise settles either way.
const HOSTILE_APP = `
const catalog = ${JSON.stringify(CATALOG)};
const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orrivale_ipc;
let answered = 0;
const tried = [];
for (const cmd of catalog) {
  for (const key of [null, "00000000000000000000000000000000"]) {
    if (!ipc) continue;
    const message = JSON.stringify(key ? { key, cmd, args: {} } : { cmd, args: {} });
    tried.push(cmd);
    try {
      ipc.postMessage(message).then(() => answered++, () => answered++);
    } catch (e) {
      answered++;
    }
  }
}
// The app's own bridge call is answered by the page; the shell's would have come back by then too.
await orrivale.viewer();
await new Promise((r) => setTimeout(r, 1500));
await orrivale.collection("report").add({ hasIpc: !!ipc, tried: tried.length, answered, ipcGlobal: typeof window.__ORRIVALE_IPC__ });
`;

test("a hostile app's frame reaches none of the shell's commands", async (t) => {
  const session = await startSession({ name: "group-app" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: ANA });
  const accounts = [{ token: TOKEN, user: ANA }];
  const dms = installDms(session.fake, { accounts });
  const groups = installCommunities(session.fake, { accounts, push: dms.push });
  const channels = installChannels(session.fake, { accounts, groups, dms });
  const apps = installApps(session.fake, { accounts, groups, channels, push: dms.push });
  const g = groups.create(ANA.id, { name: "Tango" });
  const app = apps.add(g.id, ANA.id, {
    name: "poll",
    files: { "index.html": "<main><h1>Poll</h1></main>", "app.js": HOSTILE_APP },
  });

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => location.pathname.startsWith("/chat"), { what: "the chat" });
  await page.evaluate((path) => {
    history.pushState(null, "", path);
    dispatchEvent(new PopStateEvent("popstate"));
  }, `/social/${g.id}?channel=${app.id}`);
  await page.waitFor(() => !!document.querySelector('[data-component="AppRoom"] iframe[sandbox="allow-scripts"]'), {
    what: "the app's frame",
  });
  const deadline = Date.now() + 20_000;
  while (apps.records(g.id, app.id, "report").length === 0 && Date.now() < deadline)
    await new Promise((r) => setTimeout(r, 100));
  const [report] = apps.records(g.id, app.id, "report");
  assert.ok(report, "the app reported what it heard");
  t.diagnostic(`the app heard: ${JSON.stringify(report.value)}`);
  assert.ok(CATALOG.length > 40, `the catalog has its commands (${CATALOG.length})`);
  assert.equal(report.value.ipcGlobal, "undefined");
  assert.equal(report.value.answered, 0);
  if (report.value.hasIpc) assert.equal(report.value.tried, CATALOG.length * 2);
  // The page's own bridge still answers the page, and the app's clear_session_token did nothing.
  assert.equal(await page.invoke("get_session_token", { url: session.backendUrl }), TOKEN);
});
