// The main window's layout road in the product's own engine: a signed-in person with a group and
// a pursuit gets the rail and the your-space column pushing the content, jumps to the pursuit
// with the quick switcher on a real Ctrl+K (the column then slides over the content), finds the
// shell's own item in the account menu, and sends an issue report from its real shortcut, which
// reaches the service as coming from the desktop.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installConversations } from "../fake-service/conversations.mjs";
import { startSession, waitUntil } from "./harness.mjs";

const TOKEN = ["e2e", "layout", "5b70de"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

test("the main window's navigation, switcher, account menu and issue report", async (t) => {
  const session = await startSession({ name: "layout-road" });
  t.after(() => session.stop());
  const { fake } = session;
  fake.signIn({ token: TOKEN, user: USER });
  fake.eventStream("/api/events");
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });
  const service = installConversations(fake, { userId: USER.id });
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Rhea's space" } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [] } });
  fake.on("GET", "/api/communities/g1/channels", { json: { channels: [] } });
  fake.on("GET", "/api/communities", {
    json: [{ id: "g1", name: "Tango", membership_status: "active" }],
  });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  fake.on("GET", "/api/pursuits", { json: [{ id: "p1", title: "Learn to sail" }] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("POST", "/api/issue-reports", { status: 201, json: { id: "r1" } });

  const page = await session.launchSignedIn(TOKEN);

  // The general conversation, with the rail and the your-space column beside it.
  const first = await page.waitFor(() => {
    const layout = document.querySelector('[data-component="GlobalLayout"]');
    const sheet = document.querySelector('[data-component="ContentSheet"]');
    const column = document.querySelector('aside[aria-label="Your space"]');
    if (location.pathname !== "/chat/general" || !layout || !sheet || !column) return null;
    if (!document.querySelector('[data-affordance-id="pursuit-p1"]')) return null;
    if (!document.querySelector('[data-component="RailGroup"]')) return null;
    return {
      width: window.innerWidth,
      layout: layout.getAttribute("data-layout"),
      overlay: layout.getAttribute("data-overlay"),
      shell: document.documentElement.dataset.shell,
      sheetLeft: Math.round(sheet.getBoundingClientRect().left),
      columnRight: Math.round(column.getBoundingClientRect().right),
      header: (() => {
        const bar = sheet.querySelector(':scope > [data-component="AppHeader"]');
        if (!bar) return null;
        const box = bar.getBoundingClientRect();
        return { top: Math.round(box.top), height: Math.round(box.height), left: Math.round(box.left) };
      })(),
    };
  });
  const expected = first.width < 450 ? "mobile" : first.width < 1024 ? "tablet" : "desktop";
  assert.equal(first.layout, expected, `a window ${first.width} px wide`);
  assert.equal(first.shell, expected === "mobile" ? "mobile" : "desktop");
  if (expected === "desktop") {
    assert.equal(first.overlay, "false");
    assert.equal(first.sheetLeft, first.columnRight, "the column pushes the content");
  }
  // Above the screen, at the top of the sheet: the 52 px header (none on a phone).
  if (expected === "mobile") assert.equal(first.header, null);
  else assert.deepEqual(first.header, { top: 0, height: 52, left: first.sheetLeft });

  // Ctrl+K through the X server opens the switcher; the pursuit is found and opened with Return.
  const win = await session.mainWindow();
  await session.x11.activate(win.id);
  await session.x11.key("ctrl+k");
  await page.waitFor(() => !!document.querySelector('[data-component="QuickSwitcher"] input'));
  await page.waitFor(() => document.activeElement?.matches('[data-component="QuickSwitcher"] input'));
  await session.x11.type("learn");
  await page.waitFor(
    () =>
      document.querySelector('[data-component="QuickSwitcher"] [aria-selected="true"]')?.dataset.switchKey ===
      "pursuit:p1",
  );
  await session.x11.key("Return");
  const onPursuit = await page.waitFor(() => {
    const layout = document.querySelector('[data-component="GlobalLayout"]');
    const sheet = document.querySelector('[data-component="ContentSheet"]');
    return location.pathname === "/pursuits/p1" && layout?.getAttribute("data-overlay") === "true"
      ? {
          sheetLeft: Math.round(sheet.getBoundingClientRect().left),
          switcher: !!document.querySelector('[data-component="QuickSwitcher"]'),
          edge: document.querySelector('[data-component="SpacesEdge"]')?.getAttribute("aria-label"),
        }
      : null;
  });
  assert.deepEqual(onPursuit, { sheetLeft: 0, switcher: false, edge: "Show your spaces" });

  // The edge strip brings the column back; the account menu offers the shell's update check.
  await page.click('[data-component="SpacesEdge"]');
  await page.waitFor(() => !!document.querySelector('[data-component="AccountMenu"] button'));
  await page.click('[data-component="AccountMenu"] button');
  const items = await page.waitFor(() => {
    const rows = [...document.querySelectorAll('[data-component="AccountMenu"] [role="menuitem"]')];
    return rows.length ? rows.map((r) => r.textContent) : null;
  });
  assert.deepEqual(items, ["View profile", "Bookmarks", "Settings", "Check for updates", "Sign out"]);
  await session.x11.key("Escape");
  await page.waitFor(() => !document.querySelector('[data-component="AccountMenu"] [role="menu"]'));

  // Alt+Shift+R opens the report; an empty one goes out as coming from the desktop.
  await session.x11.key("alt+shift+r");
  await page.waitFor(() => !!document.querySelector('[data-component="ReportIssueDialog"]'));
  await page.click('[data-affordance-id="issue-report-send"]');
  const request = await waitUntil(() => fake.requests("POST", "/api/issue-reports")[0], "the issue report", {
    timeoutMs: 10_000,
  });
  const body = JSON.parse(request.body);
  assert.equal(body.platform, "desktop");
  assert.equal(body.app_route, "/pursuits/p1");
  assert.match(body.context.viewport, /^\d+x\d+$/);
  await page.waitFor(
    () =>
      document.querySelector('[data-component="ReportIssueDialog"] [data-part="sent"]')?.textContent ===
      "Got it, thank you. Someone reads every one of these.",
  );
  await page.waitFor(() => !document.querySelector('[data-component="ReportIssueDialog"]'), { timeoutMs: 5_000 });
});
