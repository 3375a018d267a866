// The admin console in the real product: an admin signed in through the shell opens the account
// table, archives an account and sees it archived as the service holds it; then a collector pass
// of the product uploads a coding transcript of a fixture home folder, and the trace explorer
// shows that transcript line by line.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { installAdmin } from "../fake-service/admin.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "admin", "5d2a"].join("-");
const ADMIN = { id: "a-road", name: "Ada", display_name: "Ada Admin", username: "ada", has_app_access: true };
const PEOPLE = [{ user_id: "u-bo", display_name: "Bo Builder", username: "bo" }];

async function openAt(main, path) {
  for (let tries = 0; tries < 20; tries += 1) {
    await main.invoke("plugin:event|emit", { event: "pelloch-return-to", payload: path });
    const there = await main.evaluate(
      (p) => new Promise((r) => setTimeout(() => r(location.pathname + location.search === p), 250)),
      path,
    );
    if (there) return;
  }
  throw new Error(`the page did not reach ${path}`);
}

test("an admin archives an account and reads a transcript the collector uploaded", async (t) => {
  const session = await startSession({ name: "admin-road" });
  t.after(() => session.stop());
  const project = join(session.scratch, "work", "project");
  const notes = join(session.home, "notes");
  const manifest = JSON.parse(
    execFileSync(session.config.traceFixture, [session.home, session.dataHome, project, notes], { encoding: "utf8" }),
  );
  const fake = session.fake;
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch" } });
  fake.on("GET", /^\/api\/conversations\/gen-1\/messages/, { json: [] });
  const model = installAdmin(fake, { token: TOKEN, admin: ADMIN, users: PEOPLE, traces: {} });
  // This device's sources: the fixture's project; the collector's other uploads are taken as they come.
  fake.on("POST", "/api/integrations/desktop/sources", {
    json: { device_id: "device-admin-road", coding_projects: [{ directory: project, project_directory: project }], folders: [] },
  });
  for (const path of ["/api/integrations/desktop/trace-images", "/api/integrations/desktop/sync-progress", "/api/integrations/desktop/folder-files"])
    fake.on("POST", path, { json: {} });

  const main = await session.launchSignedIn(TOKEN);
  await main.waitFor(() => location.pathname.startsWith("/chat/"), { what: "the signed-in start", timeoutMs: 30_000 });

  await openAt(main, "/admin/users");
  const archive = 'tr[data-user-id="u-bo"] td:last-child button:last-child';
  await main.waitFor((s) => document.querySelector(s)?.textContent === "Archive", {
    args: [archive],
    what: "the account's Archive button",
    timeoutMs: 20_000,
  });
  await main.click(archive);
  await main.waitFor(
    () => document.querySelector('tr[data-user-id="u-bo"] [data-part="status"]')?.textContent?.startsWith("archived "),
    { what: "the account shown archived", timeoutMs: 20_000 },
  );
  assert.ok(model.users().find((u) => u.user_id === "u-bo").archived_at, "the service holds the account unarchived");

  const claude = manifest.transcripts.find((m) => m.harness === "claude_code");
  assert.ok(claude, "the fixture holds no Claude Code transcript");
  assert.equal(await main.invoke("trigger_local_integration_sync", { url: session.backendUrl }), null);
  const id = `coding-claude_code-${claude.session_id}`;
  await waitUntil(async () => model.traces.conversations().some((c) => c.id === id), "the transcript's upload", {
    timeoutMs: 60_000,
  });

  await openAt(main, "/admin/traces");
  const entry = `[data-conversation-id="${id}"]`;
  await main.waitFor((s) => !!document.querySelector(s), { args: [entry], what: "the uploaded session listed", timeoutMs: 20_000 });
  await main.click(entry);
  const lines = claude.expected.split("\n").filter((line) => line.trim()).length;
  const shown = await main.waitFor(
    (n) => {
      const items = document.querySelectorAll('[data-part="timeline"] [data-event="message"]');
      return items.length === n && items.length;
    },
    { args: [lines], what: "one timeline entry per transcript line", timeoutMs: 20_000 },
  );
  assert.equal(shown, lines);
});
