// The Integrations screen in the real product: the coding projects that the shell's own discovery
// finds in a fixture home folder are listed in their agent's panel, and switching one on registers
// it with the service and starts a collector pass that uploads its transcripts to the model service.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { installIntegrations } from "../fake-service/integrations.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "integrations", "9b3e"].join("-");
const USER = { id: "u-int", name: "Ada Example", email: "ada@example.com", has_app_access: true };
const TRACES = "/api/integrations/desktop/traces";

test("a coding project found on this computer is listed, switched on and uploaded", async (t) => {
  const session = await startSession({ name: "integrations-road", model: true });
  t.after(() => session.stop());
  const project = join(session.scratch, "work", "project");
  const notes = join(session.home, "notes");
  const manifest = JSON.parse(
    execFileSync(session.config.traceFixture, [session.home, session.dataHome, project, notes], { encoding: "utf8" }),
  );
  session.fake.signIn({ token: TOKEN, user: USER });
  session.fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  session.fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  installIntegrations(session.fake);
  await session.model.setSources({ device_id: "device-e2e", coding_projects: [], folders: [] });
  // Registering the project on the service puts it in this device's source list, as the service does.
  const registered = [];
  session.fake.on("POST", "/api/integrations/desktop/coding-projects", async (req) => {
    registered.push(req.json);
    await session.model.setSources({
      device_id: "device-e2e",
      coding_projects: [{ directory: req.json.directory, project_directory: req.json.directory }],
      folders: [],
    });
    return { json: { project: { directory: req.json.directory, connected: true } } };
  });

  const main = await session.launchSignedIn(TOKEN);
  await main.waitFor(() => location.pathname.startsWith("/chat/"));
  for (let tries = 0; tries < 20; tries += 1) {
    await main.invoke("plugin:event|emit", { event: "pelloch-return-to", payload: "/integrations?app=claude_code" });
    if (await main.evaluate(() => new Promise((r) => setTimeout(() => r(location.pathname === "/integrations"), 250))))
      break;
  }

  const entry = '[data-component="CodingAgentsCard"][data-agent="claude_code"] [data-component="CodingProjectEntry"]';
  const listed = await main.waitFor(
    (s) => {
      const found = [...document.querySelectorAll(s)].map((e) => e.getAttribute("data-directory"));
      return found.length > 0 && found;
    },
    { args: [entry], what: "the discovered project in the Claude Code panel", timeoutMs: 30_000 },
  );
  const discovered = await main.invoke("discover_local_coding_projects");
  assert.deepEqual(
    listed,
    discovered.projects.filter((p) => p.harnesses.includes("claude_code")).map((p) => p.directory),
  );

  const toggle = `${entry}[data-directory="${listed[0]}"] [role="switch"]`;
  await main.click(toggle);
  await main.waitFor((s) => document.querySelector(s)?.getAttribute("aria-checked") === "true", {
    args: [toggle],
    what: "the project switched on",
    timeoutMs: 20_000,
  });
  assert.equal(registered.length, 1);
  assert.equal(registered[0].directory, listed[0]);

  const ofProject = manifest.transcripts.filter((m) => m.harness === "claude_code").length;
  await waitUntil(
    async () => (await session.model.state()).transcripts.filter((tr) => tr.harness === "claude_code").length >= ofProject,
    "the collector to upload the project's transcripts",
    { timeoutMs: 60_000 },
  );
  const state = await session.model.state();
  assert.ok(state.requests.some((r) => r.path === TRACES), "no transcript chunk reached the service");
  assert.deepEqual(state.faults, []);
});
