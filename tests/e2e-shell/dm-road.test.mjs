// Direct messages in the product's own engine: signed in, the user opens a conversation of 100
// messages from the messages column, it opens at its newest message, what they type goes out over
// the realtime socket and reaches the other member's socket, and the other member's answer
// arrives in the open thread live.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installDms } from "../fake-service/dms.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";
import { clickUntil, openSocketAs, until } from "./member-socket.mjs";

const TOKEN = ["e2e", "dm", "ana", "7c41"].join("-");
const BO_TOKEN = ["e2e", "dm", "bo", "93d0"].join("-");
const ANA = { id: "u1", name: "Ana Example", display_name: "Ana", username: "ana", has_app_access: true };
const BO = { id: "u2", name: "Bo Example", display_name: "Bo", username: "bo", has_app_access: true };

// Where the thread is and what the window shows of it and of the composer.
function layout() {
  const scroller = document.querySelector('[data-component="DmTranscript"]');
  const composer = document.querySelector('[data-component="DmComposer"] textarea');
  const rows = [...document.querySelectorAll('[data-component="DmMessage"]')];
  if (!scroller || !composer || rows.length === 0) return null;
  const last = rows.at(-1).getBoundingClientRect();
  const field = composer.getBoundingClientRect();
  return {
    rows: rows.length,
    lastText: rows.at(-1).textContent,
    lastStatus: rows.at(-1).dataset.status,
    fromBottom: Math.round(scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight),
    lastInView: last.bottom <= scroller.getBoundingClientRect().bottom + 1 && last.bottom > 0,
    composerInView: field.top >= 0 && field.bottom <= window.innerHeight,
  };
}

test("a conversation of 100 messages opens at its end, a message goes out over the socket and the answer comes back live", async (t) => {
  const session = await startSession({ name: "dm-road" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: ANA });
  const dms = installDms(session.fake, {
    accounts: [
      { token: TOKEN, user: ANA },
      { token: BO_TOKEN, user: BO },
    ],
  });
  const c = dms.conversation("u1", "u2");
  dms.seed(c.id, "u2", 100);

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => location.pathname.startsWith("/chat"), { what: "the chat" });
  const bo = await openSocketAs(session.backendUrl, BO_TOKEN);
  t.after(() => bo.socket.close());

  // From the messages column: the rail's Messages, then the conversation's row.
  await clickUntil(
    page,
    '[data-affordance-id="rail-messages"]',
    () => location.search.includes("filter=people"),
    "the people list",
  );
  await page.waitFor(() => !!document.querySelector('[data-component="MessagesColumn"] [data-component="DmRow"]'), {
    what: "the messages column",
  });
  await clickUntil(
    page,
    `[data-component="DmRow"][data-dm-id="${c.id}"]`,
    (id) => location.pathname === `/chat/dm/${id}`,
    "the conversation",
    [c.id],
  );
  await page.evaluate(`(window.__dmLayout = ${layout}, true)`);
  const opened = await page.waitFor(
    () => {
      const l = window.__dmLayout();
      return l && l.rows === 50 && l.lastText.includes("Message 100") && l.fromBottom < 2 ? l : null;
    },
    { what: "the thread at its newest message" },
  );
  assert.equal(opened.lastInView, true);
  assert.equal(opened.composerInView, true);
  await until(() => dms.openSockets("u1") > 0, "the page's socket");

  await page.clickToFocus('[data-component="DmComposer"] textarea');
  await session.x11.type("Hello from the desk");
  await page.waitFor(
    () => document.querySelector('[data-component="DmComposer"] textarea')?.value === "Hello from the desk",
    { what: "the typed text" },
  );
  await session.x11.key("Return");

  // It went over the socket (no HTTP send) and the other member's socket heard it.
  const created = await until(
    () => bo.heard.find((f) => f.type === "dm.message.created" && f.message?.body === "Hello from the desk"),
    "the other member to hear the message",
  );
  assert.equal(created.message.sender_id, "u1");
  assert.equal(session.fake.requests("POST", `/api/dms/conversations/${c.id}/messages`).length, 0);
  await page.waitFor(
    () => {
      const l = window.__dmLayout();
      return l.lastText.includes("Hello from the desk") && l.lastStatus === "delivered" && l.fromBottom < 2;
    },
    { what: "the sent message, delivered, at the end of the view" },
  );

  // The other member answers; it arrives live in the open thread.
  const reply = await fetch(`${session.backendUrl}/api/dms/conversations/${c.id}/messages`, {
    method: "POST",
    headers: { Authorization: `Bearer ${BO_TOKEN}`, "Content-Type": "application/json" },
    body: JSON.stringify({ body: "Got it, thanks", client_message_id: "bo-1" }),
  });
  assert.equal(reply.status, 200);
  await page.waitFor(
    () => {
      const l = window.__dmLayout();
      return l.lastText.includes("Got it, thanks") && l.fromBottom < 2;
    },
    { what: "the answer at the end of the view" },
  );
  // Seen while the user looks at it: marked read.
  await until(() => session.fake.requests("POST", `/api/dms/conversations/${c.id}/read`).length > 0, "the read mark");
});
