// A group in the product's own engine: signed in, the user opens a group from the spaces rail and
// one of its channels, what they type goes out over the realtime socket and reaches the other
// member's socket, and the other member's reply arrives in the open channel live.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";
import {
  clickUntil,
  installGroupModels,
  openSocketAs,
  shownBodies,
  until,
} from "./member-socket.mjs";

const TOKEN = ["e2e", "group", "ana", "51b8"].join("-");
const BO_TOKEN = ["e2e", "group", "bo", "0e6c"].join("-");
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

test("a group opens from the rail, a channel message goes out over the socket and a member's reply arrives live", async (t) => {
  const session = await startSession({ name: "group-road" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: ANA });
  const accounts = [
    { token: TOKEN, user: ANA },
    { token: BO_TOKEN, user: BO },
  ];
  const { dms, groups, channels } = installGroupModels(session.fake, accounts);
  const g = groups.create(BO.id, { name: "Tango" });
  groups.join(g.id, ANA.id);
  const general = channels.add(g.id, BO.id, { name: "general" });
  channels.post(g.id, general.id, BO.id, "Welcome to the group");

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(() => location.pathname.startsWith("/chat"), {
    what: "the chat",
  });
  const bo = await openSocketAs(session.backendUrl, BO_TOKEN);
  t.after(() => bo.socket.close());

  await page.waitFor(
    (id) => !!document.querySelector(`[data-affordance-id="rail-group-${id}"]`),
    {
      args: [g.id],
      what: "the group in the spaces rail",
    },
  );
  await clickUntil(
    page,
    `[data-affordance-id="rail-group-${g.id}"]`,
    (id) => location.pathname === `/social/${id}`,
    "the group page",
    [g.id],
  );
  await page.waitFor(
    (id) => !!document.querySelector(`[data-channel-id="${id}"]`),
    {
      args: [general.id],
      what: "the channel list",
    },
  );
  await clickUntil(
    page,
    `[data-channel-id="${general.id}"]`,
    (id) => location.search.includes(`channel=${id}`),
    "the channel",
    [general.id],
  );
  await page.evaluate(`(window.__bodies = ${shownBodies}, true)`);
  await page.waitFor(
    () => window.__bodies().join("|") === "Welcome to the group",
    { what: "the channel's message" },
  );
  await until(() => dms.openSockets("u1") > 0, "the page's socket");

  await page.clickToFocus(
    '[data-component="ChannelRoom"] [data-component="DmComposer"] textarea',
  );
  await session.x11.type("Hello from the desk");
  await page.waitFor(
    () =>
      document.querySelector(
        '[data-component="ChannelRoom"] [data-component="DmComposer"] textarea',
      )?.value === "Hello from the desk",
    { what: "the typed text" },
  );
  await session.x11.key("Return");

  // It went over the socket (no HTTP send) and the other member's socket heard it.
  const created = await until(
    () =>
      bo.heard.find(
        (f) =>
          f.type === "community.channel.message.created" &&
          f.message?.body === "Hello from the desk",
      ),
    "the other member to hear the message",
  );
  assert.equal(created.message.sender_id, "u1");
  assert.equal(created.channel_id, general.id);
  assert.equal(
    session.fake.requests(
      "POST",
      `/api/communities/${g.id}/channels/${general.id}/messages`,
    ).length,
    0,
  );

  // The other member replies; it arrives live in the open channel.
  const reply = await fetch(
    `${session.backendUrl}/api/communities/${g.id}/channels/${general.id}/messages`,
    {
      method: "POST",
      headers: {
        Authorization: `Bearer ${BO_TOKEN}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify({
        body: "Good to see you",
        client_message_id: "bo-1",
      }),
    },
  );
  assert.equal(reply.status, 200);
  await page.waitFor(() => window.__bodies().at(-1) === "Good to see you", {
    what: "the reply in the channel",
  });
  assert.deepEqual(await page.evaluate("window.__bodies()"), [
    "Welcome to the group",
    "Hello from the desk",
    "Good to see you",
  ]);
});
