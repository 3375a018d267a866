// Joining a group by its invite link in the product's own engine: signed in, the user opens
// "/join/<code>" and lands in the group, a member now, after one join request.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installCommunities } from "../fake-service/communities.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "join", "bo", "5d21"].join("-");
const ANA = { id: "u1", name: "Ana Example", display_name: "Ana", username: "ana", has_app_access: true };
const BO = { id: "u2", name: "Bo Example", display_name: "Bo", username: "bo", has_app_access: true };

test("an invite link opened by a signed-in person joins once and lands in the group", async (t) => {
  const session = await startSession({ name: "join-road" });
  t.after(() => session.stop());
  installChatService(session.fake, { token: TOKEN, user: BO });
  const groups = installCommunities(session.fake, {
    accounts: [
      { token: ["e2e", "join", "ana", "0c7e"].join("-"), user: ANA },
      { token: TOKEN, user: BO },
    ],
  });
  const owls = groups.create(ANA.id, { id: "owls", name: "Night Owls" });
  groups.code("TANGO", owls.id, { invitedBy: "Ana" });

  const page = await session.launchSignedIn(TOKEN);
  // The start page settles on the general chat first.
  await page.waitFor(() => location.pathname.startsWith("/chat/"), { what: "the chat" });
  // As a link opened in the application: the address changes inside the page.
  await page.evaluate(() => {
    history.pushState(null, "", "/join/TANGO");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitFor(() => location.pathname === "/social/owls", { what: "the group's page" });
  assert.equal(session.fake.requests("POST", "/api/invites/TANGO/join").length, 1);
  assert.equal(owls.members.get(BO.id)?.status, "active");
  assert.equal(await page.evaluate(() => !!document.querySelector('[data-component="PosterLanding"]')), false);
});
