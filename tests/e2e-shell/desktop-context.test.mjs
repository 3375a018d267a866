// The agent's desktop context in the real product, through the page's own bridge: the installed
// applications from the session's desktop entries and a launch of one of them, the frontmost
// application's context (the product's own main window under openbox), and a link handed to the
// desktop's opener with the page's text unescaped and unchanged.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";

function desktopEntry(dir, id, lines) {
  writeFileSync(join(dir, `${id}.desktop`), ["[Desktop Entry]", "Type=Application", ...lines, ""].join("\n"));
}

// A program that writes its arguments, one a line, to `file`.
function recorder(path, file) {
  writeFileSync(path, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${file}'\n`);
  chmodSync(path, 0o755);
}

test("the desktop context commands answer from the session's desktop", async (t) => {
  const session = await startSession({ name: "desktop-context" });
  t.after(() => session.stop());

  const applications = join(session.dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  const bin = join(session.scratch, "bin");
  mkdirSync(bin, { recursive: true });
  const launched = join(session.scratch, "launched");
  recorder(join(bin, "fixture-editor"), launched);
  desktopEntry(applications, "org.example.FixtureEditor", [
    "Name=Fixture Editor",
    `Exec=${join(bin, "fixture-editor")} --from-entry`,
  ]);
  desktopEntry(applications, "org.example.Hidden", ["Name=Hidden Fixture", "Exec=true", "Hidden=true"]);
  desktopEntry(applications, "org.example.NoDisplay", ["Name=Settings Fixture", "Exec=true", "NoDisplay=true"]);
  // Not a key file: skipped, and the rest is still listed.
  writeFileSync(join(applications, "org.example.Broken.desktop"), "Name=Broken Fixture\n\u0000[[[\n");
  // The desktop's opener for links: a recorder first on the search path.
  const opened = join(session.scratch, "opened");
  recorder(join(bin, "xdg-open"), opened);

  await session.launch({ env: { PATH: `${bin}:${process.env.PATH}` } });
  const page = await session.page();

  const installed = await page.invoke("list_installed_apps");
  assert.ok(Array.isArray(installed));
  assert.ok(installed.includes("Fixture Editor"), JSON.stringify(installed));
  for (const name of ["Hidden Fixture", "Settings Fixture", "Broken Fixture"]) assert.ok(!installed.includes(name), name);
  assert.deepEqual([...installed].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1)), installed, "byte order");

  assert.equal(await page.invoke("open_app", { name: "  Fixture Editor " }), null);
  await waitUntil(() => existsSync(launched), "the catalog entry to be launched");
  assert.equal(readFileSync(launched, "utf8"), "--from-entry\n");
  await assert.rejects(page.invoke("open_app", { name: "   " }), (e) => String(e).includes("App name required"));

  // The product's own main window is in front: not a browser, so no page.
  const context = await page.invoke("get_active_app_context");
  // (The inspector hands values back with their members in an order of its own.)
  assert.deepEqual(Object.keys(context).sort(), ["app", "app_state", "app_version", "running_apps", "tab_title", "url", "window_title"]);
  assert.equal(context.window_title, "Orrivale");
  assert.equal(typeof context.app, "string");
  assert.ok(context.running_apps.includes(context.app), JSON.stringify(context));
  assert.equal(context.url, null);
  assert.equal(context.tab_title, null);
  assert.equal(context.app_state, null);

  // Not a browser in front: the link goes to the desktop's opener, trimmed and unescaped.
  const link = 'https://example.com/a"b\\c?q=1';
  assert.equal(await page.invoke("open_url", { url: `  ${link}\n` }), null);
  await waitUntil(() => existsSync(opened), "the opener to be started");
  assert.equal(readFileSync(opened, "utf8"), `${link}\n`);
  await assert.rejects(page.invoke("open_url", { url: "file:///etc/passwd" }), (e) =>
    String(e).includes("Only http/https URLs are allowed"),
  );
});
