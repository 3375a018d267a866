// Bringing a Discord server into a group, in the product's own engine: the group settings' "Bring
// a Discord server into this group" opens the wizard, and adding the bot hands Discord's
// authorisation page to the desktop's browser; the main window stays on the application.
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { installCommunities } from "../fake-service/communities.mjs";
import { installDiscordImport } from "../fake-service/discord-import.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";
import { until } from "./member-socket.mjs";

const TOKEN = ["e2e", "discord", "ana", "7c3e"].join("-");
const ANA = {
  id: "u1",
  name: "Ana Example",
  display_name: "Ana",
  username: "ana",
  has_app_access: true,
};

/** Marks the first button whose text is `text` so the real pointer can be sent to it. */
function mark(text, name) {
  const button = [...document.querySelectorAll("button")].find(
    (b) => b.textContent.trim() === text,
  );
  if (button) button.setAttribute("data-e2e", name);
  return !!button;
}

test("the settings' Discord wizard hands the bot's authorisation to the desktop's browser", async (t) => {
  const session = await startSession({ name: "discord-handoff" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: ANA });
  const groups = installCommunities(session.fake, {
    accounts: [{ token: TOKEN, user: ANA }],
  });
  installDiscordImport(session.fake, { tokens: [TOKEN] });
  const g = groups.create(ANA.id, { name: "Night Owls" });

  // The desktop's browser: a recorder set as the session's default handler of https links.
  const bin = join(session.scratch, "bin");
  mkdirSync(bin, { recursive: true });
  const opened = join(session.scratch, "opened");
  const browser = join(bin, "e2e-browser");
  writeFileSync(
    browser,
    `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${opened}'\n`,
  );
  chmodSync(browser, 0o755);
  const applications = join(session.dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(applications, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\nx-scheme-handler/http=e2e-browser.desktop\n",
  );
  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => location.pathname.startsWith("/chat"), {
    what: "the chat",
  });
  const origin = await page.evaluate("location.origin");

  await page.evaluate(
    `(history.pushState({}, "", "/social/${g.id}?tab=settings"), dispatchEvent(new PopStateEvent("popstate")), true)`,
  );
  await page.waitFor(mark, {
    args: ["Bring a Discord server into this group", "bring"],
    what: "the From Discord section",
  });
  await page.click('[data-e2e="bring"]');
  await page.waitFor(mark, {
    args: ["Add the bot to a server", "add-bot"],
    what: "the wizard's intro",
  });
  await page.click('[data-e2e="add-bot"]');

  await until(
    () =>
      session.fake.requests("POST", "/api/discord-import/connect").length > 0,
    "the bot's address to be asked for",
  );
  await until(() => existsSync(opened), "the desktop's browser to be asked");
  assert.equal(
    readFileSync(opened, "utf8"),
    "https://discord.com/oauth2/authorize?client_id=orrivale\n",
  );
  const [connect] = session.fake.requests(
    "POST",
    "/api/discord-import/connect",
  );
  assert.equal(JSON.parse(connect.body).community_id, g.id);
  // The main window never left the application for Discord.
  assert.equal(await page.evaluate("location.origin"), origin);
  assert.equal(await page.evaluate("location.pathname"), `/social/${g.id}`);
});
