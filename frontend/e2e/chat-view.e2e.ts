// The conversation view's pieces around the transcript, in a real browser against the fake
// service: offer cards and their answers, receipts and agent lines, the privacy toggle, the
// failure box with "Continue", the section rail, a hand-over's files and surface, mail mode.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { openChat, requestBodies, useChatSession, type ChatService } from "./chat-harness";
import { fake, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "view", "3b9d0e7f12"].join("_");

const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
beforeEach(() => {
  ({ service, page } = session);
});

const done = (tool: string, data: Record<string, unknown>) => ({ tool, status: "completed", data });
const composer = () => page.locator('[data-component="AssistantComposer"] textarea');
const where = () => page.locator('[data-testid="where"]').textContent();
const bodies = requestBodies;

const open = (at: string, extra = "") => openChat(page, at, extra);

const messageOffer = {
  offer_id: "o1",
  status: "open",
  kind: "send_message",
  title: "Bo Lind",
  subtitle: "Builds robot arms",
  detail: "Hi Bo, I am building a plant robot too.",
  why: "You both tinker with grippers.",
  faces: [{ id: "p1", display_name: "Bo Lind" }],
  primary: "Send",
  secondary: "Not now",
};

function withOffer(offer: Record<string, unknown> = messageOffer) {
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  service.addMessage("general", "user", "Who should I meet?");
  service.addMessage("general", "assistant", "Bo would be a good start.", {
    tool_calls: [done("offer_message", { offer })],
  });
}

describe("offer cards", () => {
  it("show only with an empty composer, and hide while the user types", async () => {
    withOffer();
    await open("/chat/general");
    const card = page.getByRole("region", { name: "Message to Bo Lind" });
    await card.waitFor();
    const text = await card.innerText();
    for (const part of ["Meet Bo", "Builds robot arms", "You both tinker with grippers.", "Hi Bo, I am building"])
      expect(text).toContain(part);
    await composer().click();
    await page.keyboard.type("h");
    await page.waitForFunction(() => !document.querySelector('[data-component="OfferCard"]'));
    await page.keyboard.press("Backspace");
    await card.waitFor();
  });

  it("sends the words the user changed, and says so when the send fails", async () => {
    withOffer();
    fake.on("POST", "/api/pelloch/cards/o1/send", { json: {} });
    fake.once("POST", "/api/pelloch/cards/o1/send", { json: { error: "Bo's inbox is closed." } });
    await open("/chat/general");
    const card = page.getByRole("region", { name: "Message to Bo Lind" });
    await card.getByRole("button", { name: "Edit" }).click();
    const field = card.getByLabel("Your answer");
    await field.fill("Hi Bo! Plants and robots?");
    await card.getByRole("button", { name: "Send" }).click();
    await page.getByRole("alert").filter({ hasText: "Not sent" }).getByText("Bo's inbox is closed.").waitFor();
    // The card came back; unchanged words go out without `words`.
    await card.waitFor();
    await card.getByRole("button", { name: "Send" }).click();
    await page.waitForFunction(() => !document.querySelector('[data-component="OfferCard"]'));
    expect(bodies("POST", "/api/pelloch/cards/o1/send")).toEqual([
      { conversation_id: "general", words: "Hi Bo! Plants and robots?" },
      { conversation_id: "general" },
    ]);
    await page.waitForTimeout(200);
    expect(await page.locator('[data-component="OfferCard"]').count()).toBe(0);
  });

  it("a member with a goal line gets their card, what the user has in common with them, and a profile that accepts", async () => {
    fake.signIn({
      token: TOKEN,
      user: { id: "u1", name: "Ada Example", email: "ada@example.com", has_app_access: true },
      profile: { display_name: "Ada Example", member_profile: { learning: ["ROS"], knows: ["soil sensors"] } },
    });
    fake.on("GET", "/api/user-profile/bo-1", {
      json: {
        id: "bo-1",
        display_name: "Bo Lind",
        member_profile: {
          displayName: "Bo Lind",
          orrivale: "Robots that tend gardens",
          knows: ["ROS 2"],
          learning: ["soil sensors"],
          lookingFor: ["someone who knows soil sensors."],
          building: [{ title: "Seed bot", line: "plants seeds in rows" }, { title: "Second thing" }],
        },
      },
    });
    fake.on("POST", "/api/pelloch/cards/o1/send", { json: {} });
    withOffer({ ...messageOffer, member_id: "bo-1", image_url: `${fake.origin}/media/bo.png` });
    await open("/chat/general");
    const card = page.getByRole("region", { name: "Message to Bo Lind" });
    const memberCard = card.locator('[data-component="OfferMemberCard"]');
    await memberCard.getByText("Robots that tend gardens").waitFor();
    expect(await card.locator(`img[src='${fake.origin}/media/bo.png']`).count()).toBe(0);
    const details = card.locator('[data-component="OfferPersonDetails"]');
    expect(await details.locator("dt").allInnerTexts()).toEqual(["In common", "Building"]);
    expect(await details.locator("dd").allInnerTexts()).toEqual([
      "Bo is looking for someone who knows soil sensors. That sounds like you.",
      "Bo knows ROS 2, and you're learning it.",
      "Seed bot · plants seeds in rows",
    ]);

    await card.getByRole("button", { name: "View profile" }).click();
    const sheet = page.getByRole("dialog", { name: "Bo Lind" });
    await sheet.getByText("Profile", { exact: true }).waitFor();
    expect(await sheet.getByRole("listitem").allInnerTexts()).toEqual([
      "Bo is looking for someone who knows soil sensors. That sounds like you.",
      "Bo knows ROS 2, and you're learning it.",
    ]);
    await sheet.getByRole("button", { name: "Send" }).click();
    await page.waitForFunction(() => !document.querySelector('[data-component="OfferCard"]'));
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(bodies("POST", "/api/pelloch/cards/o1/send")).toEqual([{ conversation_id: "general" }]);
  });

  it.each([
    {
      name: "a member without a goal line keeps the offer's picture and why",
      profile: { id: "bo-1", display_name: "Bo Lind", member_profile: { displayName: "Bo Lind" } },
      memberCard: false,
      details: [] as string[],
    },
    {
      name: "a member with nothing in common shows the offer's why",
      profile: { id: "bo-1", member_profile: { displayName: "Bo Lind", orrivale: "Robots that tend gardens" } },
      memberCard: true,
      details: ["Why", "You both tinker with grippers."],
    },
    { name: "a missing profile changes nothing", profile: null, memberCard: false, details: [] as string[] },
  ])("$name", async ({ profile, memberCard, details }) => {
    fake.on("GET", "/api/user-profile/bo-1", profile ? { json: profile } : { status: 404, json: {} });
    withOffer({ ...messageOffer, member_id: "bo-1", image_url: `${fake.origin}/media/bo.png` });
    await open("/chat/general");
    const card = page.getByRole("region", { name: "Message to Bo Lind" });
    await card.waitFor();
    await expect.poll(() => fake.requests("GET", "/api/user-profile/bo-1").length).toBe(1);
    await page.waitForTimeout(200);
    expect(await card.locator('[data-component="OfferMemberCard"]').count()).toBe(memberCard ? 1 : 0);
    expect(await card.locator(`img[src='${fake.origin}/media/bo.png']`).count()).toBe(memberCard ? 0 : 1);
    expect(await card.locator('[data-component="OfferPersonDetails"] > *').allInnerTexts()).toEqual(details);
    expect(await card.getByText("You both tinker with grippers.").count()).toBe(1);
    expect(await card.getByRole("button", { name: "View profile" }).count()).toBe(1);
  });

  it("declining hides the card and tells the service; blank words are never sent", async () => {
    withOffer({ ...messageOffer, detail: "   " });
    fake.on("POST", "/api/pelloch/cards/o1/decline", { status: 204 });
    await open("/chat/general");
    const card = page.getByRole("region", { name: "Message to Bo Lind" });
    await card.getByRole("button", { name: "Send" }).click();
    await page.waitForTimeout(200);
    expect(fake.requests("POST", /\/api\/pelloch\/cards\//)).toHaveLength(0);
    await card.getByRole("button", { name: "Not now" }).click();
    await page.waitForFunction(() => !document.querySelector('[data-component="OfferCard"]'));
    expect(bodies("POST", "/api/pelloch/cards/o1/decline")).toEqual([{ conversation_id: "general" }]);
  });
});

describe("the transcript's special rows", () => {
  it("a receipt replaces the words that went out, and an agent line shows who asked what", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Hi Bo, I am building a plant robot too.");
    service.addMessage("general", "assistant", "", {
      tool_calls: [
        done("offer_receipt", {
          receipt: { kind: "send_message", status: "done", name: "Bo Lind", path: "/chat/dm/d1" },
        }),
      ],
    });
    service.addMessage("general", "assistant", "", {
      tool_calls: [
        done("agent_line", { title: "Cy's Pelloch", name: "Cy", question: "Free on Friday?", quote: "likes ferns" }),
      ],
    });
    await open("/chat/general");
    const receipt = page.locator('[data-component="OfferReceipt"]');
    await receipt.waitFor();
    expect(await receipt.innerText()).toContain("Sent to Bo Lind");
    expect(await receipt.getByRole("link", { name: "Open" }).getAttribute("href")).toBe("/chat/dm/d1");
    expect(await page.getByText("Hi Bo, I am building a plant robot too.").count()).toBe(0);
    const line = page.locator('[data-component="AgentLine"]');
    expect(await line.innerText()).toContain("Cy's Pelloch");
    expect(await line.innerText()).toContain("“likes ferns”");
  });

  it("a question the reply waits on is marked; sections mark each question and jump to it", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    for (let i = 1; i <= 3; i++) {
      service.addMessage("general", "user", `Question ${i}`);
      service.addMessage("general", "assistant", `Answer ${i}\n\n${"Long paragraph. ".repeat(80)}`);
    }
    service.addMessage("general", "user", "Make me a path");
    service.addMessage("general", "assistant", "How many evenings a week?", {
      tool_calls: [done("calibration_question", { question: "How many evenings?" })],
    });
    await open("/chat/general");
    await page.locator('[data-awaiting-answer="true"]').getByText("How many evenings a week?").waitFor();
    const rail = page.getByRole("complementary", { name: "Conversation sections" });
    await rail.waitFor();
    expect(await rail.getByRole("button").count()).toBe(4);
    await rail.getByRole("button", { name: "Question 1" }).click();
    await page.waitForFunction(() => {
      const scroller = document.querySelector('[data-component="PellochTranscript"]') as HTMLElement;
      const first = scroller.querySelector("[data-section-id]") as HTMLElement;
      return Math.abs(scroller.scrollTop - Math.max(0, first.offsetTop - 72)) < 2;
    });
  });

  it("a new path's question stops waiting when the path's events say its calibration is done", async () => {
    const events = fake.eventStream("/api/lp4/paths/lp-7/events");
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Teach me graph theory");
    service.addMessage("general", "assistant", "What do you know already?", {
      tool_calls: [done("create_learning_path", { path_id: "lp-7" })],
    });
    await open("/chat/general");
    const bubble = page.locator('[data-component="PellochMessage"]', { hasText: "What do you know already?" });
    await bubble.and(page.locator('[data-awaiting-answer="true"]')).waitFor();
    await expect.poll(() => fake.requests("GET", "/api/lp4/paths/lp-7/events").length).toBe(1);
    // A new question, and another path's word, change nothing.
    events.push({ type: "lp4:calibration", path_id: "lp-7", done: false, question: "Which book?" });
    events.push({ type: "lp4:calibration", path_id: "lp-8", done: true });
    await page.waitForTimeout(300);
    expect(await bubble.getAttribute("data-awaiting-answer")).toBe("true");
    events.push({ type: "lp4:calibration", path_id: "lp-7", done: true });
    await expect.poll(() => bubble.getAttribute("data-awaiting-answer")).toBeNull();
  });

  it("a message's file opens in the file preview", async () => {
    fake.on("GET", "/api/files/f3/content", { headers: { "Content-Type": "text/plain" }, body: "meeting notes" });
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Read this", {
      attachments: [{ file_id: "f3", filename: "notes.txt", content_type: "text/plain", size: 13 }],
    });
    await open("/chat/general");
    await page.locator('[data-component="AttachmentChip"]').click();
    await page.getByText("meeting notes").waitFor();
    expect(fake.requests("GET", "/api/files/f3/content")[0]!.headers.authorization).toBe(`Bearer ${TOKEN}`);
  });
});

describe("privacy", () => {
  it("a fresh chat toggled private is created private; toggled back it is created normal", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat?new=1");
    const toggle = page.getByRole("switch", { name: "Private chat" });
    await toggle.click();
    expect(await toggle.getAttribute("title")).toBe("Private: Pelloch won't remember this chat.");
    await toggle.click();
    await toggle.click();
    await composer().fill("Secret plans");
    await page.keyboard.press("Enter");
    const first = await service.nextTurn();
    first.storeReply("Noted.");
    first.done();
    expect(bodies("POST", "/api/conversations/").map((b) => b.memory_private === true)).toEqual([true]);

    await open("/chat?new=1");
    const again = page.getByRole("switch", { name: "Private chat" });
    await again.click();
    await again.click();
    expect(await again.getAttribute("title")).toBe(
      "Make this chat private. Pelloch forgets what it learned here and remembers nothing new from it.",
    );
    await composer().fill("Open plans");
    await page.keyboard.press("Enter");
    await service.nextTurn();
    expect(bodies("POST", "/api/conversations/").map((b) => b.memory_private === true)).toEqual([true, false]);
  });

  it("a stored chat changes on the service, and a refusal says so", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat/general");
    const toggle = page.getByRole("switch", { name: "Private chat" });
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="ChatPrivacyToggle"]') as HTMLButtonElement | null;
      return el !== null && !el.disabled;
    });
    await toggle.click();
    await page.waitForFunction(
      () => document.querySelector('[data-component="ChatPrivacyToggle"]')?.getAttribute("aria-checked") === "true",
    );
    expect(service.conversations.get("general")!.memory_private).toBe(true);
    fake.once("PUT", "/api/conversations/general/memory-private", { status: 500, json: { detail: "no" } });
    await toggle.click();
    await page
      .getByRole("alert")
      .filter({ hasText: "Privacy not changed" })
      .getByText("Couldn't change this chat's privacy. Try again.")
      .waitFor();
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
  });
});

describe("failures and hand-overs", () => {
  it("a failed reply shows the engine's words, and Continue asks Pelloch to go on", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat/general");
    await composer().fill("Plan my week");
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    turn.send({ error: "The model is busy.", recoverable: true });
    turn.done();
    const box = page.getByRole("alert").filter({ hasText: "Pelloch couldn't respond" });
    await box.getByText("The model is busy.").waitFor({ timeout: 10_000 });
    await box.getByRole("button", { name: "Continue" }).click();
    const again = await service.nextTurn();
    expect(again.body.messages).toEqual([
      {
        role: "user",
        content: "Please continue from my last request. Check what is already done before repeating any work.",
      },
    ]);
  });

  it("a prompt handed over with files and a surface sends them with it", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    const handover = {
      attachments: [{ file_id: "f9", filename: "plan.pdf", content_type: "application/pdf", size: 10 }, { nope: 1 }],
      surface: { kind: "pursuit", pursuit_id: "p7" },
    };
    await open(
      "/chat",
      `&prompt=${encodeURIComponent("Read my plan")}&handover=${encodeURIComponent(JSON.stringify(handover))}`,
    );
    const turn = await service.nextTurn();
    expect(turn.body.file_ids).toEqual(["f9"]);
    expect(turn.body.surface).toMatchObject({ kind: "pursuit", pursuit_id: "p7" });
    turn.send({ type: "text", content: "Read it." });
    turn.storeReply();
    turn.done();
    await page.getByText("Read it.").waitFor({ timeout: 10_000 });
    // The next message names the chat again, not the handed-over surface.
    await composer().fill("Thanks");
    await page.keyboard.press("Enter");
    const next = await service.nextTurn();
    expect((next.body.surface as { kind?: string }).kind).toBe("chat");
  });

  it("mail mode offers the mail chips", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat?new=1&mail=1");
    const chips = page.locator('[data-component="EmptyConversation"] button');
    await chips.first().waitFor();
    expect(await chips.allInnerTexts()).toEqual(["Catch me up", "Review my drafts", "Find a time"]);
    await chips.nth(1).click();
    expect(await composer().inputValue()).toBe("Show me my unsent email drafts so we can work on them together.");
    expect(await where()).toBe("/chat?new=1&mail=1");
  });
});

describe("the phone layout", () => {
  it("below 450 pixels the header floats with the navigation, a new chat and privacy, over a pill composer", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await page.setViewportSize({ width: 400, height: 800 });
    await open("/chat/general");
    const header = page.locator('[data-component="PellochPhoneHeader"]');
    await header.waitFor();
    expect(await header.getByRole("link", { name: "New chat" }).getAttribute("href")).toBe("/chat?new=1");
    expect(await header.getByRole("switch", { name: "Private chat" }).count()).toBe(1);
    expect(
      await page.locator('[data-component="AssistantComposer"] [data-layout]').first().getAttribute("data-layout"),
    ).toBe("pill");
    await page.setViewportSize({ width: 900, height: 800 });
    await page.waitForFunction(() => !document.querySelector('[data-component="PellochPhoneHeader"]'));
    expect(await page.getByRole("switch", { name: "Private chat" }).count()).toBe(1);
  });
});

describe("a pursuit's dock", () => {
  it("shows the pursuit's e-mail replies among the messages, pages back, reloads on news and drafts a reply", async () => {
    service.addConversation({ id: "pc", title: "Trip" });
    service.addMessage("pc", "user", "Write to the hostel");
    service.addMessage("pc", "assistant", "Sent it.");
    const replies = [
      { id: "r2", created_at: "2030-01-01T00:00:00Z", from: { name: "Hostel Aurora" }, subject: "Re: rooms", text: "" },
    ];
    fake.on("GET", "/api/personal-mail/pursuits/p7/replies", (req) =>
      req.query.before === "cur1"
        ? {
            json: {
              replies: [{ id: "r1", created_at: "2024-01-01T00:00:00Z", from: "old@x", text: "Older" }],
              next_cursor: null,
            },
          }
        : { json: { replies, next_cursor: "cur1" } },
    );
    await open("/dock/p7/pc");
    const reply = page.locator('[data-component="PursuitEmailReply"]');
    await reply.getByText("Email from Hostel Aurora").waitFor();
    expect(await reply.innerText()).toContain("This email has no message text.");
    // The reply came after the messages, so it follows them.
    const order = await page.$$eval('[data-component="PellochMessage"], [data-component="PursuitEmailReply"]', (els) =>
      els.map((el) => el.getAttribute("data-component")),
    );
    expect(order).toEqual(["PellochMessage", "PellochMessage", "PursuitEmailReply"]);

    await page.getByRole("button", { name: "Earlier email replies" }).click();
    await page.getByText("Email from old@x").waitFor();
    expect(await page.getByRole("button", { name: "Earlier email replies" }).count()).toBe(0);

    replies.push({ id: "r3", created_at: "2030-01-02T00:00:00Z", from: { name: "Bo" }, subject: "Hello", text: "Hi!" });
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent("sse:personal_mail:replies", { detail: { pursuit_id: "p7" } })),
    );
    await page.getByText("Email from Bo").waitFor();

    await reply.first().getByRole("button", { name: "draft a reply" }).click();
    const turn = await service.nextTurn();
    expect(turn.body.messages).toEqual([
      {
        role: "user",
        content: "Help me draft a reply to [this email](#email-r1). Read it first and save a draft for me to review.",
      },
    ]);
  });
});

describe("scrolling", () => {
  it("older messages load above without moving the view, and Jump to latest goes back to the end", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    for (let i = 1; i <= 40; i++) {
      service.addMessage("general", "user", `Question ${i}`);
      service.addMessage("general", "assistant", `Answer ${i}\n\n${"Some words. ".repeat(20)}`);
    }
    await open("/chat/general");
    const scroller = page.locator('[data-component="PellochTranscript"]');
    await page.getByText("Answer 40").waitFor();
    // The first page holds the newest 60 messages: question 11 leads.
    await page.getByText("Question 11", { exact: true }).waitFor();
    expect(await page.getByText("Question 10", { exact: true }).count()).toBe(0);
    // Where question 11 sits in the view, measured in the same task that scrolls to near the top
    // (before the scroll handler asks for the older page).
    const top = (scrollTo?: number) =>
      scroller.evaluate((el, to) => {
        if (typeof to === "number") el.scrollTop = to;
        const lead = [...el.querySelectorAll('[data-role="user"] > div:first-child')].find(
          (m) => m.textContent === "Question 11",
        )!;
        return lead.getBoundingClientRect().top - el.getBoundingClientRect().top;
      }, scrollTo);
    // Chromium would hold the place by itself; WebKit, the product's engine, does not.
    await scroller.evaluate((el) => (el.style.overflowAnchor = "none"));
    // The user leaves the end with the wheel (its whole way), then goes to the top.
    const box = (await scroller.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -300);
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="PellochTranscript"]') as HTMLElement;
      return el.scrollHeight - el.scrollTop - el.clientHeight >= 299;
    });
    const before = await top(10);
    await page.getByText("Question 1", { exact: true }).waitFor();
    // Without holding its place the view would jump by all the earlier messages (thousands of
    // pixels), and by their late layout (Markdown rendering after the rows came in) if the place
    // were kept only once. The question being read stays where it was, to the pixel.
    await page.waitForFunction(() => !document.querySelector('[data-component="PellochTranscript"] [data-pending]'));
    expect(Math.abs((await top()) - before)).toBeLessThan(2);
    expect(fake.requests("GET", "/api/conversations/general/messages").some((r) => !!r.query.before)).toBe(true);

    await page.getByRole("button", { name: "Jump to latest" }).click();
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="PellochTranscript"]') as HTMLElement;
      return el.scrollHeight - el.scrollTop - el.clientHeight < 2;
    });
    await page.waitForFunction(() => !document.querySelector('[data-component="JumpToLatest"]'));
  });

  it("a reply streaming in follows the end until the user scrolls up, then leaves the view where the user took it", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    for (let i = 1; i <= 20; i++) {
      service.addMessage("general", "user", `Question ${i}`);
      service.addMessage("general", "assistant", `Answer ${i}\n\n${"Some words. ".repeat(20)}`);
    }
    await open("/chat/general");
    await page.getByText("Answer 20").waitFor();
    const scroller = page.locator('[data-component="PellochTranscript"]');
    const distance = () => scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    const lineOf = (n: number) => `Streamed line ${n}. ${"More words follow here. ".repeat(6)}`;
    await composer().fill("Tell me more");
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    let lines = 0;
    const grow = async (count: number) => {
      for (let i = 0; i < count; i++) {
        lines += 1;
        turn.send({ type: "text", content: `${lineOf(lines)}\n\n` });
      }
      await page.getByText(`Streamed line ${lines}.`).waitFor();
    };
    await grow(4);
    await expect.poll(distance).toBeLessThan(2);

    // Up by the wheel while the reply keeps growing, a line every few milliseconds: the view
    // stays where the user took it.
    const box = (await scroller.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const streaming = setInterval(() => {
      lines += 1;
      turn.send({ type: "text", content: `${lineOf(lines)}\n\n` });
    }, 5);
    await page.mouse.wheel(0, -400);
    await expect.poll(distance).toBeGreaterThanOrEqual(399);
    clearInterval(streaming);
    await page.getByText(`Streamed line ${lines}.`).waitFor();
    const held = await scroller.evaluate((el) => el.scrollTop);
    await grow(6);
    expect(Math.abs((await scroller.evaluate((el) => el.scrollTop)) - held)).toBeLessThan(2);
    expect(await distance()).toBeGreaterThan(399);

    // Back down to the end by hand, and it follows again.
    await page.mouse.wheel(0, 100_000);
    await expect.poll(distance).toBeLessThan(2);
    await grow(4);
    await expect.poll(distance).toBeLessThan(2);
    turn.storeReply();
    turn.done();
  });
});

describe("a host's options", () => {
  const hostRecord = () =>
    page.evaluate(() => {
      const w = window as unknown as { hostSent: string[]; hostHeard: string[] };
      return { sent: w.hostSent, heard: w.hostHeard };
    });

  it("draws its own messages, adds content after the transcript and below the composer, and shapes what is sent", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Plain question");
    service.addMessage("general", "assistant", "[[host]]Drawn by the host");
    await open("/host/general?pill=Pursuit: robot arm&overlay=1");
    await page.getByTestId("hosted").getByText("Drawn by the host").waitFor();
    expect(await page.getByText("[[host]]").count()).toBe(0);
    expect(await page.getByText("Plain question").count()).toBe(1);
    const header = page.locator('[data-component="PellochHeader"]');
    expect(await header.getAttribute("data-overlay")).toBe("true");
    expect(await header.locator('[data-component="PellochHeaderPill"]').innerText()).toBe("Pursuit: robot arm");
    // The trailing content closes the transcript.
    const trailing = await page.evaluate(() => {
      const rows = document.querySelector('[data-component="PellochTranscript"] [data-part="transcript-content"]')!;
      return rows.lastElementChild?.getAttribute("data-testid");
    });
    expect(trailing).toBe("trailing");
    expect(await page.getByText("Working on this").count()).toBe(0);
    await page.getByRole("button", { name: "Toggle typing" }).click();
    await page.getByRole("status").filter({ hasText: "Working on this" }).waitFor();

    await composer().fill("Next step?");
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    turn.storeReply("Sure.");
    turn.done();
    expect(service.messages.get("general")!.map((m) => m.content)).toContain("[host] Next step?");
    expect((await hostRecord()).heard).toEqual(["Next step?"]);
    expect((await hostRecord()).sent).toEqual([]);
  });

  it("a keystroke in a long conversation draws the composer, not the transcript", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    for (let i = 1; i <= 250; i++) {
      service.addMessage("general", "user", `Question ${i}`);
      service.addMessage("general", "assistant", `Answer ${i} with **some** words.`);
    }
    await page.route("**/api/conversations/general/messages*", async (route) => {
      const url = new URL(route.request().url());
      url.searchParams.set("limit", "500");
      await route.continue({ url: url.toString() });
    });
    await open("/host/general");
    await page.getByText("Answer 250 with").waitFor();
    // The newest rows draw first and the older ones join over the next frames.
    await expect.poll(() => page.locator('[data-component="PellochMessage"]').count(), { timeout: 20_000 }).toBe(500);
    const drawn = () => page.evaluate(() => (window as unknown as { messagesDrawn: number }).messagesDrawn);
    const settled = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    // The first letter changes what shows around the field (offers and quick replies hide);
    // the keystrokes after it change the field alone.
    await composer().click();
    await page.keyboard.type("h");
    await settled();
    const before = await drawn();
    await page.keyboard.type("ello there");
    await settled();
    expect(await composer().inputValue()).toBe("hello there");
    expect(await drawn()).toBe(before);
  });

  it("with its own send, takes the user's messages and shows no offers and offers no editing", async () => {
    withOffer();
    await open("/host/general?override=1&hide=1");
    await page.getByText("Bo would be a good start.").waitFor();
    expect(await page.locator('[data-component="PellochHeader"]').count()).toBe(0);
    expect(await page.getByRole("switch", { name: "Private chat" }).count()).toBe(0);
    await page.waitForTimeout(200);
    expect(await page.locator('[data-component="OfferCard"]').count()).toBe(0);
    const question = page.locator('[data-component="PellochMessage"]', { hasText: "Who should I meet?" });
    await question.hover();
    expect(await question.getByRole("button", { name: "Edit" }).count()).toBe(0);

    await composer().fill("Tell Bo hi");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await hostRecord()).sent).toEqual(["[host] Tell Bo hi"]);
    await composer().fill("this will fail");
    await page.keyboard.press("Enter");
    await page.getByText("Message not sent").waitFor();
    expect((await hostRecord()).heard).toEqual(["Tell Bo hi", "this will fail"]);
    expect(fake.requests("POST", "/api/pelloch/chat")).toHaveLength(0);
  });
});
