// The tray icon and desktop notifications of the real product against the desktop's services on
// the session bus (fake_desktop_bus.py: a notification server and a status-notifier watcher).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { startSession, waitUntil } from "./harness.mjs";

function run(session, command, args) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env: session.env, encoding: "utf8" }, (error, stdout, stderr) =>
      error ? reject(new Error(`${command} ${args.join(" ")}: ${error.message}\n${stderr}`)) : resolve(stdout.trim()));
  });
}

const gdbusCall = (session, dest, path, method, ...args) =>
  run(session, "gdbus", ["call", "--session", "--dest", dest, "--object-path", path, "--method", method, "--", ...args]);

const menuItem = (session, name) =>
  run(session, "/usr/bin/python3", [join(import.meta.dirname, "atspi_menus.py"), String(session.product.pid), name]);

test("the tray icon registers with the desktop, shows the hidden main page again and quits with status 0", async (t) => {
  const session = await startSession({ name: "tray", desktop: true });
  t.after(() => session.stop());
  await session.launch();
  const page = await session.page();
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'));

  const [registration] = await session.desktop.waitForCalls("RegisterStatusNotifierItem");
  const item = registration.sender;
  const path = registration.argument.startsWith("/") ? registration.argument : "/StatusNotifierItem";
  const property = (name) => gdbusCall(session, item, path, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name);
  assert.match(await property("Title"), /'Orrivale'/);
  assert.match(await property("Status"), /'Active'/);
  // The icon is a file of our own in the private runtime folder.
  const iconName = (await property("IconName")).match(/'([^']+)'/)[1];
  const themePath = (await property("IconThemePath")).match(/'([^']+)'/)[1];
  assert.equal(themePath, join(session.runtimeDir, "orrivale"));
  assert.equal(statSync(themePath).mode & 0o777, 0o700);
  assert.equal(statSync(join(themePath, `${iconName}.png`)).mode & 0o777, 0o600);

  // The menu, as the panel reads it over dbusmenu.
  const menuPath = (await property("Menu")).match(/objectpath '([^']+)'/)[1];
  const layout = await gdbusCall(session, item, menuPath, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  const entries = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']+)'>/g)].map((m) => ({ id: Number(m[1]), label: m[2] }));
  assert.deepEqual(entries.map((e) => e.label), ["Show Orrivale", "Quit Orrivale"]);
  const click = (label) =>
    gdbusCall(session, item, menuPath, "com.canonical.dbusmenu.Event",
      String(entries.find((e) => e.label === label).id), "clicked", "<0>", "0");

  // Hidden from its own menu, then shown from the tray: the same page, its state kept.
  await page.evaluate(() => { window.__e2eKept = "still here"; });
  assert.equal(await menuItem(session, "Hide Pelloch (Orrivale)"), "true");
  await waitUntil(async () => !(await session.x11.windowsOf(session.product.pid)).some((w) => w.mapped && w.name === "Orrivale"),
    "the main window to be hidden");
  await click("Show Orrivale");
  await session.mainWindow();
  assert.equal(await page.evaluate(() => window.__e2eKept), "still here");

  // Closed with the File menu's Ctrl+W: hidden, not destroyed; the tray brings back the same page,
  // in the place it had (moved first, off the window manager's own choice).
  await session.x11.run("xdotool", ["windowmove", "--sync", String((await session.mainWindow()).id), "361", "140"]);
  const window = await session.mainWindow();
  await session.x11.activate(window.id);
  await session.x11.key("ctrl+w");
  await waitUntil(async () => !(await session.x11.windowsOf(session.product.pid)).some((w) => w.mapped && w.name === "Orrivale"),
    "the main window to be hidden by its close");
  assert.ok(session.product.running);
  await click("Show Orrivale");
  const shown = await session.mainWindow();
  assert.equal(await page.evaluate(() => window.__e2eKept), "still here");
  assert.deepEqual([shown.x, shown.y], [window.x, window.y], "the main window came back where it was");

  // "Show Orrivale" leaves a window the user minimised minimised.
  await session.x11.run("xdotool", ["windowminimize", "--sync", String(shown.id)]);
  await click("Show Orrivale");
  await new Promise((r) => setTimeout(r, 500));
  assert.match(await session.x11.run("xprop", ["-id", String(shown.id), "WM_STATE"]), /window state: Iconic/);
  await session.x11.run("xdotool", ["windowactivate", "--sync", String(shown.id)]);
  await session.mainWindow();

  // The panel's secondary activation (a middle click) shows it too.
  assert.equal(await menuItem(session, "Hide Pelloch (Orrivale)"), "true");
  await waitUntil(async () => !(await session.x11.windowsOf(session.product.pid)).some((w) => w.mapped && w.name === "Orrivale"),
    "the main window to be hidden");
  await gdbusCall(session, item, path, "org.kde.StatusNotifierItem.SecondaryActivate", "0", "0");
  await session.mainWindow();

  await click("Quit Orrivale");
  assert.deepEqual(await session.product.exited, { code: 0, signal: null });
});

test("desktop notifications go to the notification server, replace, withdraw and bring the click to the main page", async (t) => {
  const session = await startSession({ name: "notifications", desktop: true });
  t.after(() => session.stop());
  await session.launch();
  const page = await session.page();
  await page.waitFor(() => !!document.querySelector('[data-component="App"]'));
  await page.evaluate(async () => {
    window.__e2eOpened = [];
    await window.__ORRIVALE_IPC__.listen("desktop-notification-opened", (event) => window.__e2eOpened.push(event.payload));
  });
  const show = (args) => page.invoke("show_desktop_notification", { body: "", ...args });

  assert.equal(await show({ title: 'He said "hi"\n', subtitle: "In #general", body: "Body text", group: "chat-1",
    path: "/chat/1", surface: "community:1:thread:9" }), null);
  assert.equal(await show({ title: "Pinned", subtitle: "", body: "once", id: "pinned" }), null);
  assert.equal(await show({ title: "Pinned", body: "twice", id: "pinned" }), null);
  assert.equal(await show({ title: "Other", body: "x", surface: "community:12" }), null);
  const notes = await session.desktop.waitForCalls("Notify", 4);
  const [chat, pinned, repinned, other] = notes;
  assert.deepEqual([chat.summary, chat.body, chat.app_name], ['He said "hi"\n', "In #general\nBody text", "Pelloch (Orrivale)"]);
  assert.deepEqual(chat.actions, ["default", "Open"]);
  assert.equal(chat.hints["sound-name"], "message-new-instant");
  // An empty subtitle adds no line; the same id replaces the first, it does not add a second.
  assert.equal(pinned.body, "once");
  assert.deepEqual([repinned.replaces_id, repinned.id, repinned.body], [pinned.id, pinned.id, "twice"]);

  // A click on the chat notification: the path is kept for the page and the main page hears of it.
  session.desktop.emit({ emit: "ActionInvoked", id: chat.id, action: "default" });
  assert.deepEqual(await page.waitFor(() => (window.__e2eOpened.length ? window.__e2eOpened : null)), [{ path: "/chat/1" }]);
  // A click on one without a path: the event says null, the earlier path is still there to take.
  session.desktop.emit({ emit: "ActionInvoked", id: pinned.id, action: "default" });
  assert.deepEqual(await page.waitFor(() => (window.__e2eOpened.length >= 2 ? window.__e2eOpened : null)),
    [{ path: "/chat/1" }, { path: null }]);
  assert.equal(await page.invoke("take_opened_desktop_notification"), "/chat/1");
  assert.equal(await page.invoke("take_opened_desktop_notification"), null);

  // Withdrawal by surface (nested, with a ":" boundary) and by group ("" is "no group").
  assert.equal(await page.invoke("withdraw_desktop_notifications_about", { surface: "community:1", nested: true }), null);
  await session.desktop.waitForCalls("CloseNotification", 1);
  assert.equal(await page.invoke("withdraw_desktop_notifications", { group: "" }), null);
  const closes = await session.desktop.waitForCalls("CloseNotification", 3);
  assert.deepEqual(closes.map((c) => c.id).sort(), [chat.id, pinned.id, other.id].sort());

  // A notification the user dismissed is out of the registry: withdrawing it closes nothing.
  assert.equal(await show({ title: "Gone", body: "x", group: "g" }), null);
  const [, , , , gone] = await session.desktop.waitForCalls("Notify", 5);
  session.desktop.emit({ emit: "NotificationClosed", id: gone.id, reason: 2 });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.invoke("withdraw_desktop_notifications", { group: "g" }), null);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(session.desktop.callsOf("CloseNotification").length, 3);
});
