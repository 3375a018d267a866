// The chat screen's road in a real browser against the fake service: "/chat" opens the general
// conversation, a question goes out, the streamed reply renders as Markdown with a code block and
// a reference, and the reply can be retried and the question edited.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { openChat, useChatSession, type ChatService, type ChatTurn } from "./chat-harness";
import { fake, useBrowserSuite, waitFor } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "chat", "5e1f0c2d9a"].join("_");

const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
beforeEach(() => {
  ({ service, page } = session);
});

const open = (at: string, extra = "") => openChat(page, at, extra);

const where = () => page.locator('[data-testid="where"]').textContent();
const composer = () => page.locator('[data-component="AssistantComposer"] textarea');
const replies = () => page.locator('[data-component="PellochMessage"][data-role="assistant"]');

const REPLY = [
  "A **monad** wraps a value. See [[ref:pursuit:p1|your trip]].\n\n",
  "```python\nprint('hi')\n```\n\nThat's it.",
];

async function answer(turn: ChatTurn, parts: string[]): Promise<void> {
  for (const content of parts) {
    turn.send({ type: "text", content });
    await new Promise((r) => setTimeout(r, 60));
  }
  turn.storeReply();
  turn.done();
}

describe("the chat screen", () => {
  it("opens the general conversation, streams a reply, retries it and edits the question", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat");
    await page.waitForFunction(() => document.querySelector('[data-testid="where"]')?.textContent === "/chat/general");
    await page.getByText("Ask Pelloch a question to get started.").waitFor();

    await composer().click();
    await page.keyboard.type("What is a monad?");
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    expect(turn.body.conversation_id).toBe("general");
    await page.locator('[data-component="PellochActivity"]').waitFor();
    expect(await page.getByRole("link", { name: "Stop Pelloch" }).count()).toBe(1);
    await answer(turn, REPLY);

    const reply = replies().last();
    await reply.locator('[data-component="CodeSnippet"]').waitFor({ timeout: 10_000 });
    await reply.getByRole("link", { name: "your trip" }).waitFor();
    expect(await reply.getByRole("link", { name: "your trip" }).getAttribute("href")).toBe("/pursuits/p1");
    expect(await reply.locator("strong").textContent()).toBe("monad");
    await page.waitForFunction(() => !document.querySelector('[data-component="PellochActivity"]'));

    // Retry rewinds to the question and asks again.
    const retry = reply.getByRole("button", { name: "Retry" });
    await retry.waitFor();
    await retry.click();
    const again = await service.nextTurn();
    await answer(again, ["Second answer."]);
    await replies().last().getByText("Second answer.").waitFor({ timeout: 10_000 });
    expect(fake.requests("POST", /\/api\/pelloch\/conversations\/general\/rewind$/)).toHaveLength(1);

    // ArrowUp in the empty composer edits the question; saving sends the new text in its place.
    await composer().click();
    await page.keyboard.press("ArrowUp");
    const editor = page.getByLabel("Edit message");
    await editor.waitFor();
    await editor.fill("What is a functor?");
    await page.keyboard.press("Enter");
    const edited = await service.nextTurn();
    await answer(edited, ["A functor maps."]);
    await replies().last().getByText("A functor maps.").waitFor({ timeout: 10_000 });
    await waitFor(() =>
      (service.messages.get("general") ?? []).some((m) => m.role === "user" && m.content === "What is a functor?"),
    );
    expect(await where()).toBe("/chat/general");
  });

  it("'/chat?new=1' stays a fresh chat, whose first message stores it and moves the address", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat?new=1");
    await page.getByText("Ask Pelloch a question to get started.").waitFor();
    await page.waitForTimeout(200);
    expect(await where()).toBe("/chat?new=1");
    await page.getByRole("button", { name: /^I wanna get into graph theory/ }).click();
    expect(await composer().inputValue()).toBe(
      "I wanna get into graph theory. Can you make me a two-week learning path that fits my evenings and gets me ready to read GNN papers?",
    );
    await page.keyboard.press("Enter");
    const turn = await service.nextTurn();
    const created = String(turn.body.conversation_id);
    expect(created).not.toBe("general");
    await page.waitForFunction(
      (id) => document.querySelector('[data-testid="where"]')?.textContent === `/chat/${id}`,
      created,
    );
    await answer(turn, ["Here is a plan."]);
    await replies().last().getByText("Here is a plan.").waitFor({ timeout: 10_000 });
  });

  it("a prompt handed over from another page starts its own conversation and is sent there once", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    await open("/chat", `&prompt=${encodeURIComponent("Plan my week")}`);
    const turn = await service.nextTurn();
    const created = String(turn.body.conversation_id);
    expect(created).not.toBe("general");
    await page.waitForFunction(
      (id) => document.querySelector('[data-testid="where"]')?.textContent === `/chat/${id}`,
      created,
    );
    expect(
      fake
        .requests("POST", "/api/conversations/")
        .map((r) => JSON.parse(r.body).text ?? JSON.parse(r.body).title ?? r.body),
    ).toHaveLength(1);
    await answer(turn, ["Here is your week."]);
    await replies().last().getByText("Here is your week.").waitFor({ timeout: 10_000 });
    expect(await page.evaluate(() => (history.state as { usr?: unknown } | null)?.usr ?? null)).toBeNull();
    await page.waitForTimeout(300);
    expect(fake.requests("POST", "/api/pelloch/chat")).toHaveLength(1);
  });

  it.each([
    { length: 2_001, forked: false },
    { length: 2_000, forked: true },
  ])("forking a selected passage of $length characters opens a new chat: $forked", async ({ length, forked }) => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Tell me a long story");
    service.addMessage("general", "assistant", "x".repeat(2_100));
    await open("/chat/general");
    const body = replies().last().locator("p").first();
    await body.waitFor();
    await body.evaluate((p, n) => {
      const text = p.firstChild!;
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, n);
      const selection = window.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
    }, length);
    await page.getByRole("toolbar", { name: "Selected passage" }).getByRole("button", { name: "Fork" }).click();
    if (!forked) {
      const status = page.locator('[data-component="ForkStatus"]');
      await status.waitFor();
      expect(await status.innerText()).toBe(
        "New chat didn't open That passage is too long to fork. Select up to 2,000 characters.",
      );
      expect(fake.requests("POST", /\/fork$/)).toHaveLength(0);
      return;
    }
    await page.waitForFunction(() =>
      /^\/chat\/c\d+$/.test(document.querySelector('[data-testid="where"]')?.textContent ?? ""),
    );
    const request = fake.requests("POST", /\/api\/conversations\/general\/fork$/)[0]!;
    expect(JSON.parse(request.body).quote).toHaveLength(2_000);
    // The passage waits above the composer as the new chat's quote.
    await page.locator('[data-component="ComposerQuote"]').waitFor();
  });

  it("quick replies show only with an empty composer; choosing one sends it, dismissing hides them", async () => {
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    service.addMessage("general", "user", "Shall we?");
    (service.addMessage as unknown as (c: string, r: string, t: string, f: unknown) => unknown)(
      "general",
      "assistant",
      "Pick one.",
      {
        tool_calls: [{ tool: "offer_replies", status: "completed", data: { options: ["Yes please", "Not now"] } }],
      },
    );
    await open("/chat/general");
    const group = page.getByRole("group", { name: "Suggested replies" });
    await group.waitFor();
    await composer().click();
    await page.keyboard.type("x");
    await page.waitForFunction(() => !document.querySelector('[data-component="ReplyOptions"]'));
    await page.keyboard.press("Backspace");
    await group.waitFor();
    await group.getByRole("button", { name: "Reply: Yes please" }).click();
    const turn = await service.nextTurn();
    await answer(turn, ["Great."]);
    await replies().last().getByText("Great.").waitFor({ timeout: 10_000 });
    const sent = (service.messages.get("general") ?? []).filter((m) => m.role === "user").map((m) => m.content);
    expect(sent).toEqual(["Shall we?", "Yes please"]);
    expect(await group.count()).toBe(0);
  });

  it("a message's picture loads from the service; one that fails says so; other files show name and size", async () => {
    const png = Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
      "base64",
    );
    fake.on("GET", "/api/files/f1/content", {
      headers: { "Content-Type": "image/png" },
      body: png as unknown as string,
    });
    fake.on("GET", "/api/files/f2/content", { status: 500 });
    service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
    (service.addMessage as unknown as (c: string, r: string, t: string, f: unknown) => unknown)(
      "general",
      "user",
      "Look",
      {
        attachments: [
          { file_id: "f1", filename: "shot.png", content_type: "image/png", size: 70 },
          { file_id: "f2", filename: "gone.png", content_type: "image/png", size: 70 },
          { file_id: "f3", filename: "notes.pdf", content_type: "application/pdf", size: 1536 },
        ],
      },
    );
    await open("/chat/general");
    const files = page.locator('[data-component="MessageAttachments"]');
    await files.getByRole("img", { name: "shot.png" }).waitFor();
    await files.getByText("Could not load attachment").waitFor();
    expect(await files.locator('[data-component="AttachmentChip"]').textContent()).toBe("notes.pdf · 2 KB");
  });
});
