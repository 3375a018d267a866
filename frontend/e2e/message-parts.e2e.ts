// The cards inside the assistant's messages, each rendered from a stored reply against the fake
// service: what they show, what they send (checked in the fake's request log) and how they fail.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installShellShim } from "../../tests/fake-service/shell-shim.mjs";
import { openChat, requestBodies, useChatSession, type ChatService } from "./chat-harness";
import { context, fake, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "parts", "7c2e91ab40"].join("_");

const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
beforeEach(() => {
  ({ service, page } = session);
});

const done = (tool: string, data: Record<string, unknown>) => ({ tool, status: "completed", data });

/** A conversation whose last reply carries these tool entries, opened in the chat screen. */
async function openReply(tools: unknown[], content = "Here you go.", conversation: Record<string, unknown> = {}) {
  service.addConversation({ id: "general", kind: "general", title: "Pelloch", ...conversation });
  service.addMessage("general", "user", "Please help");
  service.addMessage("general", "assistant", content, { tool_calls: tools });
  await openChat(page, "/chat/general");
  await page.locator('[data-component="PellochMessage"][data-role="assistant"]').last().waitFor();
}

const bodies = requestBodies;
const card = (name: string) => page.locator(`[data-component="${name}"]`);
const where = () => page.locator('[data-testid="where"]').textContent();

describe("e-mail send cards", () => {
  it("sends on the user's word, declines, and says when a send could not be opened", async () => {
    const sends: Record<string, Record<string, unknown>> = {
      s1: {
        status: "pending",
        account_label: "ada@gmail.example",
        content: { to: ["bo@example.com"], cc: ["cy@example.com"], subject: "Friday", body: "See you at 6." },
      },
      s2: { status: "pending", content: { to: ["di@example.com"], subject: "Lunch", body: "Noon?" } },
    };
    fake.on("GET", /^\/api\/pelloch\/gmail\/sends\/(s1|s2)$/, (req) => ({ json: sends[req.path.split("/").pop()!] }));
    fake.on("GET", "/api/pelloch/gmail/sends/s3", { status: 500, json: { detail: "boom" } });
    fake.on("POST", "/api/pelloch/gmail/sends/s1/send", () => ({ json: { ...sends.s1, status: "sent" } }));
    fake.on("POST", "/api/pelloch/gmail/sends/s2/decline", () => ({ json: { ...sends.s2, status: "declined" } }));
    await openReply([
      done("send_gmail", { send_id: "s1", to: ["bo@example.com"], subject: "Friday" }),
      done("send_gmail", { send_id: "s2", to: ["di@example.com"], subject: "Lunch" }),
      done("send_gmail", { send_id: "s3", to: ["x@example.com"] }),
    ]);
    const [first, second, third] = [0, 1, 2].map((i) => card("PellochGmailSendCard").nth(i));
    await first!.getByText("From ada@gmail.example").waitFor();
    expect(await first!.innerText()).toContain("To bo@example.com");
    expect(await first!.innerText()).toContain("Cc cy@example.com");
    await third!.getByText("This email couldn't be opened.").waitFor();

    await first!.getByRole("button", { name: "Send", exact: true }).click();
    await first!.getByText("Sent from your Gmail.").waitFor();
    expect(bodies("POST", "/api/pelloch/gmail/sends/s1/send")).toEqual([{ confirm: true }]);
    expect(await first!.getByRole("button", { name: "Send", exact: true }).count()).toBe(0);

    await second!.getByRole("button", { name: "Don't send" }).click();
    await second!.getByText("Not sent.").waitFor();
    expect(fake.requests("POST", "/api/pelloch/gmail/sends/s2/send")).toHaveLength(0);
  });

  it("a decision that fails shows its error and the send as it stands", async () => {
    let status = "pending";
    fake.on("GET", "/api/pelloch/gmail/sends/s1", () => ({ json: { status, content: { subject: "Hi" } } }));
    fake.on("POST", "/api/pelloch/gmail/sends/s1/send", () => {
      status = "failed";
      return { status: 502, json: { detail: "Gmail timed out" } };
    });
    await openReply([done("send_gmail", { send_id: "s1" })]);
    await card("PellochGmailSendCard").getByRole("button", { name: "Send", exact: true }).click();
    await card("PellochGmailSendCard").getByText("Gmail timed out").waitFor();
    await card("PellochGmailSendCard")
      .getByText("Gmail didn't confirm this send. Ask Pelloch to prepare it again.")
      .waitFor();
    expect(fake.requests("GET", "/api/pelloch/gmail/sends/s1").length).toBeGreaterThanOrEqual(2);
  });
});

describe("app action cards", () => {
  it("an action that asks twice sends nothing on the first tap and approves on the second", async () => {
    let status = "pending";
    fake.on("GET", "/api/pelloch/app-actions/act1", () => ({
      json: {
        status,
        tier: "ask_twice",
        toolkit: "mcp_shop_app",
        account_label: "ada@shop.example",
        tool_name: "create_order",
        summary: "Order two pairs of socks",
        preview: {
          merchant: "Sock Co",
          items: [{ id: "i1", title: "Wool socks", options: ["Blue", "M"], quantity: 2 }],
          // A currency code the platform does not know must not take the card down.
          total: { amount: 1999, currency: "XYZ1" },
        },
      },
    }));
    fake.on("POST", "/api/pelloch/app-actions/act1/approve", () => {
      status = "done";
      return {
        json: { status, toolkit: "mcp_shop_app", tool_name: "create_order", summary: "Order two pairs of socks" },
      };
    });
    await openReply([done("propose_app_action", { action_id: "act1", app: "shop", summary: "Order socks" })]);
    const action = card("PellochAppActionCard");
    await action.getByText("Order two pairs of socks").waitFor();
    const text = await action.innerText();
    for (const part of [
      "Shop app",
      "ada@shop.example",
      "Create order",
      "From Sock Co",
      "Blue · M",
      "× 2",
      "Total",
      "19.99 XYZ1",
    ])
      expect(text).toContain(part);

    await action.getByRole("button", { name: "Approve" }).click();
    await action.getByText("This can't be undone. Tap again to confirm.").waitFor();
    await page.waitForTimeout(200);
    expect(fake.requests("POST", "/api/pelloch/app-actions/act1/approve")).toHaveLength(0);
    await action.getByRole("button", { name: "Yes, create order" }).click();
    await action.getByText("Done in Shop app.").waitFor();
    expect(bodies("POST", "/api/pelloch/app-actions/act1/approve")).toEqual([{ confirm: true, twice: true }]);
  });

  it("an ordinary action approves at once; without a preview it lists its arguments; Cancel declines", async () => {
    fake.on("GET", /^\/api\/pelloch\/app-actions\/(a1|a2)$/, () => ({
      json: {
        status: "pending",
        toolkit: "calendar",
        tool_name: "add_event",
        arguments: { start_time: "9:00", who: ["bo"] },
      },
    }));
    fake.on("POST", "/api/pelloch/app-actions/a1/approve", { json: { status: "running", toolkit: "calendar" } });
    fake.on("POST", "/api/pelloch/app-actions/a2/decline", { json: { status: "declined", toolkit: "calendar" } });
    await openReply([done("propose_app_action", { action_id: "a1" }), done("propose_app_action", { action_id: "a2" })]);
    const [first, second] = [card("PellochAppActionCard").nth(0), card("PellochAppActionCard").nth(1)];
    await first.getByText("start time").waitFor();
    expect(await first.locator("dd").allInnerTexts()).toEqual(["9:00", '[\n  "bo"\n]']);
    await first.getByRole("button", { name: "Approve" }).click();
    await first.getByText("Waiting for Calendar to confirm.").waitFor();
    expect(bodies("POST", "/api/pelloch/app-actions/a1/approve")).toEqual([{ confirm: true, twice: false }]);
    await second.getByRole("button", { name: "Cancel" }).click();
    await second.getByText("Cancelled. Nothing changed.").waitFor();
  });
});

describe("people, groups and join requests", () => {
  it("a person found twice shows once, and Message opens a direct message with them", async () => {
    fake.on("POST", "/api/dms/conversations", { json: { id: "dm7" } });
    await openReply([
      done("find_people", {
        people: [
          {
            user_id: "p1",
            display_name: "Bo Lind",
            username: "bo",
            bio: "Builds arms",
            learning_now: "ROS",
            fields: ["robots"],
          },
        ],
      }),
      done("find_people", {
        people: [
          { user_id: "p1", display_name: "Bo Lind" },
          { user_id: "p2", display_name: "Cy" },
        ],
      }),
    ]);
    await card("PellochPeopleCard").nth(1).waitFor();
    expect(await card("PellochPeopleCard").count()).toBe(2);
    const bo = card("PellochPeopleCard").first();
    expect(await bo.innerText()).toContain("Learning now: ROS");
    expect(await bo.getByRole("link", { name: "View profile" }).getAttribute("href")).toBe("/profile/@bo");
    expect(
      await card("PellochPeopleCard").nth(1).getByRole("link", { name: "View profile" }).getAttribute("href"),
    ).toBe("/profile/p2");
    await bo.getByRole("button", { name: "Message" }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="where"]')?.textContent === "/chat/dm/dm7");
    expect(bodies("POST", "/api/dms/conversations")).toEqual([{ recipient_id: "p1" }]);
  });

  it("a group link in the text becomes a card to ask to join; a join request is answered from its card", async () => {
    const group = "0f8fad5b-d9cb-469f-a165-70867728950e";
    fake.on("GET", "/api/group-cards", (req) => ({
      json: { id: req.query.community, name: "Robot garden", member_count: 4, join: "approval", viewer: "none" },
    }));
    fake.on("POST", `/api/communities/${group}/join-requests`, { json: { status: "pending" } });
    fake.on("GET", "/api/communities/c9/join-requests/r1", { json: { status: "pending" } });
    fake.on("POST", "/api/communities/c9/join-requests/r1/accept", { status: 204 });
    await openReply(
      [
        done("join_request", {
          request_id: "r1",
          community_id: "c9",
          community_name: "Night owls",
          asker: { id: "p3", name: "Di Moss" },
          note: "I draw plants",
        }),
      ],
      `Try the group ${fake.origin}/social/${group} or \`${fake.origin}/join/CODE\`.`,
    );
    const groupCard = card("PellochGroupCard");
    await groupCard.getByText("Robot garden").waitFor();
    expect(fake.requests("GET", "/api/group-cards").map((r) => r.query)).toEqual([{ community: group }]);
    await groupCard.getByRole("button", { name: "Ask to join" }).click();
    await groupCard.getByText("Requested").waitFor();
    expect(bodies("POST", `/api/communities/${group}/join-requests`)).toEqual([
      { source: "link", note: "From a link shared in a message" },
    ]);

    const request = card("PellochJoinRequestCard");
    expect(await request.innerText()).toContain("Di Moss wants to join Night owls");
    await request.getByRole("button", { name: "Accept" }).click();
    await request.getByText("Di is in.").waitFor();
    expect(fake.requests("POST", "/api/communities/c9/join-requests/r1/accept")).toHaveLength(1);
  });
});

describe("path proposals and shop products", () => {
  it("a proposal shows only on the last message that has one, and Start learning asks to build it", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    const propose = (id: string, title: string) =>
      done("propose_path", {
        proposal_id: id,
        title,
        one_line: "Two weeks of evenings",
        integration_sources: [{ kind: "notion" }, { kind: "repo", available: false }],
      });
    service.addMessage("general", "user", "Teach me graphs");
    service.addMessage("general", "assistant", "One idea.", { tool_calls: [propose("pp1", "Old graphs")] });
    service.addMessage("general", "user", "Other idea?");
    service.addMessage("general", "assistant", "Another.", { tool_calls: [propose("pp2", "Graph theory")] });
    await openChat(page, "/chat/general");
    const proposal = card("PellochPathProposalCard");
    await proposal.waitFor();
    expect(await proposal.count()).toBe(1);
    expect(await proposal.getAttribute("data-proposal-id")).toBe("pp2");
    expect(await proposal.locator("li").allInnerTexts()).toEqual(["Notion", "GitHub"]);
    expect(await proposal.locator("li").nth(1).getAttribute("title")).toBe("GitHub - no longer connected");
    await proposal.getByRole("button", { name: "Start learning" }).click();
    const turn = await service.nextTurn();
    expect(turn.body.messages).toEqual([{ role: "user", content: 'Yes - build "Graph theory"' }]);
    turn.send({ type: "tool_status", tool: "create_learning_path", status: "completed", data: { path_id: "lp1" } });
    turn.storeReply("Building it.");
    turn.done();
    await page.waitForFunction(() => !document.querySelector('[data-component="PellochPathProposalCard"]'));
  });

  it("products show their details, and only web addresses become links", async () => {
    await openReply([
      done("run_app_tool", {
        products: [
          {
            id: "x1",
            title: "Wool socks",
            options: ["Blue", "M"],
            seller: "Sock Co",
            rating: { value: 4.5, count: 120 },
            price: "$19.99",
            available: false,
            checkout_url: "https://shop.example/checkout/x1",
            url: "javascript:alert(1)",
          },
        ],
      }),
    ]);
    const grid = card("StoreProducts");
    await grid.getByText("Wool socks").waitFor();
    const text = await grid.innerText();
    for (const part of ["Blue · M", "Sock Co", "★ 4.5 (120)", "$19.99", "Not available right now"])
      expect(text).toContain(part);
    expect(await grid.getByRole("link", { name: "Buy with Shop Pay" }).getAttribute("href")).toBe(
      "https://shop.example/checkout/x1",
    );
    expect(await grid.getByRole("link", { name: "View" }).count()).toBe(0);
  });
});

describe("artifacts and references", () => {
  it("a film still rendering after 2,700 s has failed; a younger one is being made; a ready one plays", async () => {
    const now = Math.floor(Date.now() / 1000);
    const films: Record<string, unknown> = {
      old: { kind: "video", title: "Old film", meta: { video: { status: "rendering", started_at: now - 2_800 } } },
      young: { kind: "video", title: "Young film", meta: { video: { status: "rendering", started_at: now - 60 } } },
      ready: {
        kind: "video",
        title: "Ready film",
        meta: {
          video: { status: "ready", url: "/api/files/v1/content", poster: "javascript:x", width: 720, height: 1280 },
        },
      },
    };
    fake.on("GET", /^\/api\/pelloch\/artifacts\/(old|young|ready)$/, (req) => ({
      json: films[req.path.split("/").pop()!],
    }));
    fake.on("GET", "/api/pelloch/artifacts/gone", { status: 404, json: { detail: "Not Found" } });
    await openReply(
      [],
      "[[ref:artifact:old|Old]] [[ref:artifact:young|Young]] [[ref:artifact:ready|Ready]] [[ref:artifact:gone|The chart]]",
    );
    await page.getByText("This film didn't come together. Ask Pelloch to try it again.").waitFor();
    await page
      .getByText("Pelloch is making this film. It will play right here, usually within fifteen minutes.")
      .waitFor();
    await page.getByText("The chart is unavailable").waitFor();
    const video = page.locator('[data-component="ChatFilm"]');
    await video.waitFor();
    expect(await video.getAttribute("src")).toBe(`${fake.origin}/api/files/v1/content`);
    expect(await video.getAttribute("poster")).toBeNull();
    expect(await video.evaluate((v) => (v as HTMLVideoElement).style.maxWidth)).toBe("360px");
    // Only the film still being made is asked about again.
    expect(fake.requests("GET", "/api/pelloch/artifacts/old")).toHaveLength(1);
  });

  it("an interactive figure runs in a frame without an origin of its own", async () => {
    fake.on("GET", "/api/pelloch/artifacts/fig", {
      json: {
        kind: "html",
        title: "Waves",
        document: "<p id='x'>hello</p><div style='height:500px'></div><script>document.title='ran'</script>",
      },
    });
    await openReply([], "Look: [[ref:artifact:fig|Waves]]");
    const frame = page.locator('[data-component="ArtifactFrame"]');
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts");
    // The frame takes the height its content reports.
    await expect.poll(async () => Number(await frame.getAttribute("data-figure-height"))).toBeGreaterThan(500);
    expect((await frame.boundingBox())!.height).toBe(Number(await frame.getAttribute("data-figure-height")));
    await page.getByRole("button", { name: "Open full size" }).click();
    await page.locator('[data-component="ArtifactFrame"]').nth(1).waitFor();
  });

  it("in someone else's conversation widgets and files are private chips, not opened", async () => {
    await openReply(
      [],
      "See [[ref:artifact:fig|The chart]] and [notes](/chat?workspace=sources/browser-research-0f8fad5b-d9cb-469f-a165-70867728950e.md).",
      { user_id: "someone-else" },
    );
    await page.getByText("The chart (private)").waitFor();
    await page.getByText("Saved sources (private file)").waitFor();
    expect(fake.requests("GET", /\/api\/pelloch\/artifacts\//)).toHaveLength(0);
  });

  it("workspace files and overlays open over the current page", async () => {
    await openReply(
      [],
      "Read [my notes](/chat?workspace=notes/plan.md&owner=u1) or [watch](/chat/other?watch=v1&browser=b1).",
    );
    const notes = page.getByRole("link", { name: "my notes" });
    expect(await notes.getAttribute("href")).toBe("/chat/general?workspace=notes%2Fplan.md&owner=u1");
    expect(await page.getByRole("link", { name: "watch" }).getAttribute("href")).toBe("/chat/general?watch=v1");
    await notes.click();
    await expect.poll(() => where()).toBe("/chat/general?workspace=notes%2Fplan.md&owner=u1");
  });

  it("outside the desktop app the on-screen guidance explains itself", async () => {
    await openReply([], "Next: [[ref:hands_on:figma|Make a frame]]");
    await page.getByText("Open Orrivale on your Mac and Pelloch can walk you through this on screen.").waitFor();
  });

  it("in the desktop app the guidance hands the step to the cursor companion", async () => {
    const shell = await installShellShim(context, {
      platform: "linux",
      answers: { get_session_token: () => TOKEN, set_agent_user_id: () => null, open_cursor_companion: () => null },
    });
    await openReply([], "Next: [[ref:hands_on:figma|Make a frame]]");
    const button = page.getByRole("button", { name: "Walk me through this" });
    await button.click();
    await page.getByRole("button", { name: "On your screen" }).waitFor();
    expect(shell.calls("set_agent_user_id").map((c: { args: unknown }) => c.args)).toEqual([{ userId: "u1" }]);
    expect(shell.calls("open_cursor_companion")).toHaveLength(1);
    expect(await page.evaluate(() => localStorage.getItem("mentor_seed_goal"))).toBe("Make a frame");
    expect(await page.evaluate(() => localStorage.getItem("mentor_seed_return_route"))).toBeNull();
  });

  it("a reply never shows a half-written reference while it streams", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await openChat(page, "/chat/general");
    await page.getByText("Ask Pelloch a question to get started.").waitFor();
    await page.locator('[data-component="AssistantComposer"] textarea').fill("Where is my trip?");
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    turn.send({ type: "text", content: "It is in [[ref:pursuit:p1|your" });
    const reply = page.locator('[data-component="PellochMessage"][data-role="assistant"]').last();
    await reply.getByText("It is in").waitFor({ timeout: 10_000 });
    await page.waitForTimeout(400);
    expect(await reply.innerText()).not.toContain("[[");
    turn.send({ type: "text", content: " trip]] now." });
    turn.storeReply();
    turn.done();
    await reply.getByRole("link", { name: "your trip" }).waitFor({ timeout: 10_000 });
    expect(await reply.innerText()).not.toContain("[[");
  });
});
