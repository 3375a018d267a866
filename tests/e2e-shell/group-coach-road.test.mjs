// The group's assistant in the product's own engine: in a group with its assistant on, the member
// types a line to it in the live composer with the real keyboard and posts it; the assistant is on
// that message, and its answer then arrives in the chat and the line under the message goes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installCoach } from "../fake-service/coach.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";
import { installGroupModels, shownBodies, until } from "./member-socket.mjs";

const TOKEN = ["e2e", "coach", "ana", "7c21"].join("-");
const BO_TOKEN = ["e2e", "coach", "bo", "91fe"].join("-");
const ANA = {
  id: "u1",
  name: "Ana Example",
  display_name: "Ana",
  username: "ana",
  has_app_access: true,
};
const BO = {
  id: "u2",
  name: "Bo Example",
  display_name: "Bo",
  username: "bo",
  has_app_access: true,
};
const FIELD = '[data-component="LiveComposer"] textarea';

test("a member asks the group's assistant in the live composer and sees its answer in the chat", async (t) => {
  const session = await startSession({ name: "group-coach-road" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: ANA });
  const accounts = [
    { token: TOKEN, user: ANA },
    { token: BO_TOKEN, user: BO },
  ];
  const { dms, groups, channels } = installGroupModels(session.fake, accounts);
  const coach = installCoach(session.fake, { accounts, groups, channels, dms });
  const g = groups.create(BO.id, { name: "Tango" });
  groups.join(g.id, ANA.id);
  coach.enable(g.id, { name: "Tutu" });

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => location.pathname.startsWith("/chat"), {
    what: "the chat",
  });
  await page.evaluate((path) => {
    history.pushState(null, "", path);
    dispatchEvent(new PopStateEvent("popstate"));
  }, `/social/${g.id}`);
  await page.waitFor((f) => !!document.querySelector(f), {
    args: [FIELD],
    what: "the live composer",
  });
  await until(() => dms.openSockets(ANA.id) > 0, "the page's socket");

  await page.clickToFocus(FIELD);
  await session.x11.type("@Tutu when is practice?");
  await page.waitFor(
    (f) => document.querySelector(f)?.value === "@Tutu when is practice?",
    {
      args: [FIELD],
      what: "the typed line",
    },
  );
  await page.waitFor(
    () =>
      [...document.querySelectorAll("button")].some(
        (b) => b.textContent === "Send to Tutu",
      ),
    { what: "the send button naming the assistant" },
  );
  await session.x11.key("ctrl+Return");

  const asked = await until(
    () =>
      channels
        .messages(g.id, "chat")
        .find((m) => m.body === "@Tutu when is practice?"),
    "the line in the group chat",
  );
  assert.equal(asked.sender_id, ANA.id);
  assert.deepEqual(coach.state(g.id).status.working, [asked.id]);
  await page.waitFor(
    () =>
      document
        .querySelector('[data-part="coach-on-it"]')
        ?.textContent?.includes("Tutu is on it"),
    {
      what: "the assistant on the message",
    },
  );

  // The assistant answers in the chat and is done with the message.
  channels.post(g.id, "chat", "coach", "Friday at eight, in the hall.");
  coach.finish(g.id, asked.id);
  await page.evaluate(`(window.__bodies = ${shownBodies}, true)`);
  await page.waitFor(
    () => window.__bodies().at(-1) === "Friday at eight, in the hall.",
    {
      what: "the assistant's answer in the chat",
    },
  );
  await page.waitFor(
    () => !document.querySelector('[data-part="coach-on-it"]'),
    {
      what: "the line under the message to go",
    },
  );
  assert.deepEqual(await page.evaluate("window.__bodies()"), [
    "@Tutu when is practice?",
    "Friday at eight, in the hall.",
  ]);
});
