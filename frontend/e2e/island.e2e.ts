// The island page as the shell opens it: its opening context from the bridge, its questions to
// the fake service, the streamed answers, the hand-off to the companion and the click-through.
import type { ServerResponse } from "node:http";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, waitFor, withShell, type ShellShim } from "./harness";

useBrowserSuite();

const SHOT = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const SCREENSHOT_PARAGRAPH =
  "A fresh screenshot of the user's screen is attached as an image. Use it to answer questions about what they are looking at right now. Note: there is a translucent chat input bar floating at the bottom of the screen - that's where the user typed this message; ignore it when describing what's on screen.";

const initData = (more: Record<string, unknown> = {}) => ({
  user_id: "u1",
  selected_text: "E = mc^2",
  conversation_id: null,
  screenshot_base64: null,
  screenshot_status: "pending",
  source_url: "https://example.com/physics",
  page_text: "All about energy",
  ...more,
});

interface TestIpc {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: { event: string; payload: unknown }) => void): Promise<() => void>;
}

interface ChatStream {
  body: Record<string, unknown>;
  send(value: unknown): void;
  raw(text: string): void;
  end(): void;
}

/** Answers every `POST /api/chat` with a stream the test writes by hand, in the order asked. */
function chatStreams() {
  const opened: ChatStream[] = [];
  fake.on("POST", "/api/chat", (req) => ({
    respond(_req: unknown, res: ServerResponse) {
      res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
      opened.push({
        body: req.json as Record<string, unknown>,
        send: (value) => res.write(`data: ${JSON.stringify(value)}\n\n`),
        raw: (text) => res.write(text),
        end: () => res.end(),
      });
    },
  }));
  return {
    opened,
    async next(index: number): Promise<ChatStream> {
      await waitFor(() => opened.length > index, 10_000);
      return opened[index]!;
    },
  };
}

/** A new conversation "c1" that takes the island's messages, and its chat streams. */
function newConversationStreams() {
  fake.on("POST", "/api/conversations/", { json: { id: "c1" } });
  fake.on("POST", "/api/conversations/c1/messages", { json: {} });
  return chatStreams();
}

async function islandShell(answers: Record<string, unknown> = {}): Promise<ShellShim> {
  return withShell(context, {
    answers: {
      get_session_token: () => "tok",
      get_agent_init_data: () => initData({ screenshot_base64: SHOT, screenshot_status: "captured" }),
      get_cursor_position: () => [0, 0],
      "plugin:window|outer_position": () => ({ x: 0, y: 0 }),
      "plugin:window|scale_factor": () => 1,
      ...answers,
    },
  });
}

/** The island page; with `clock`, on the page clock from the start. */
async function openIsland(options: { clock?: boolean } = {}): Promise<Page> {
  const page = await context.newPage();
  if (options.clock) await page.clock.install();
  await page.goto(`${fake.origin}/island.html`);
  return page;
}

const jsonOf = (path: string) => fake.requests("POST", path).map((r) => JSON.parse(r.body));
const messageTexts = (page: Page) => page.locator(".island-message[data-role]").allInnerTexts();

async function ask(page: Page, text: string): Promise<void> {
  const input = page.locator('[data-affordance-id="agent-island-input"]');
  await input.fill(text);
  await input.press("Enter");
}

describe("the island's road from the opening context to a streamed answer", () => {
  it("asks with the context, streams the answer, recaptures later questions and hands over to the companion", async () => {
    let initCalls = 0;
    let latest: unknown = null;
    const shell = await islandShell({
      get_agent_init_data: () => {
        initCalls += 1;
        if (initCalls === 4) return initData();
        return latest;
      },
      recapture_context: () => ({ screenshot_base64: SHOT, screenshot_status: "captured" }),
    });
    fake.on("POST", "/api/conversations/", { json: { id: "c9" } });
    fake.on("POST", "/api/conversations/c9/messages", { json: { id: "m1" } });
    const chats = chatStreams();
    const page = await openIsland();

    // The card waits for the context; the token is lifted before anything else.
    expect(shell.calls()[0]?.cmd).toBe("get_session_token");
    const input = page.locator('[data-affordance-id="agent-island-input"]');
    await input.waitFor();
    expect(initCalls).toBe(4);
    expect(await input.getAttribute("placeholder")).toBe("Ask about the selected text…");
    expect(await page.locator(".island-chip").allInnerTexts()).toEqual(["Text selected"]);
    expect(await page.locator(".island-selected-text").innerText()).toBe("E = mc^2");

    // The screenshot is still pending: the question cannot go yet.
    await input.fill("Explain this");
    const send = page.locator('[data-affordance-id="agent-island-send-message"]');
    expect(await send.isDisabled()).toBe(true);
    expect(await send.getAttribute("title")).toBe("Capturing your screen…");
    await input.press("Enter");
    expect(await input.inputValue()).toBe("Explain this");

    // The shell completes the context; the first question carries the new screenshot.
    latest = initData({ screenshot_base64: SHOT, screenshot_status: "captured" });
    await shell.emit("agent-island-context", null);
    await page.waitForFunction(
      () => !document.querySelector<HTMLButtonElement>('[data-affordance-id="agent-island-send-message"]')?.disabled,
    );
    const liftsBefore = shell.calls("get_session_token").length;
    await input.press("Enter");
    const first = await chats.next(0);
    expect(shell.calls("get_session_token").length).toBe(liftsBefore + 1);
    expect(shell.calls("recapture_context")).toEqual([]);
    expect(jsonOf("/api/conversations/")).toEqual([{ title: "Explain this" }]);
    expect(jsonOf("/api/conversations/c9/messages")).toEqual([{ role: "user", content: "Explain this" }]);
    expect(first.body).toEqual({
      messages: [{ role: "user", content: "Explain this" }],
      stream: true,
      conversation_id: "c9",
      screenshot_base64: SHOT,
      provider: "anthropic",
      max_tokens: 1024,
      enable_cursor_guidance: true,
      context: `The user highlighted the following text:\n\n"E = mc^2"\n\nWhen they refer to "this", "it", or ask without specifying, they mean this text.\n\n${SCREENSHOT_PARAGRAPH}`,
    });
    const chatRequest = fake.requests("POST", "/api/chat")[0]!;
    expect(chatRequest.headers.authorization).toBe("Bearer tok");

    await page.locator('[data-component="IslandThinking"]').waitFor();
    first.send({ type: "text", content: "Energy equals " });
    first.raw('data: {"type":"text","content":"**mass** ti');
    first.raw('mes c squared."}\n');
    first.raw("data: [DONE]\n");
    first.send({ done: true });
    await page.locator('.island-message[data-role="assistant"] strong').waitFor();
    expect(await page.locator('.island-message[data-role="assistant"] strong').innerText()).toBe("mass");
    expect(await messageTexts(page)).toEqual(["Explain this", "Energy equals mass times c squared."]);

    // A later question recaptures the screen first and goes to the same conversation.
    await ask(page, "And in SI units?");
    const second = await chats.next(1);
    expect(shell.calls("recapture_context").map((c) => c.args)).toEqual([{ screenshotOnly: true }]);
    expect(fake.requests("POST", "/api/conversations/")).toHaveLength(1);
    expect(second.body.messages).toEqual([
      { role: "user", content: "Explain this" },
      { role: "assistant", content: "Energy equals **mass** times c squared." },
      { role: "user", content: "And in SI units?" },
    ]);
    second.send({ type: "text", content: "In joules." });
    second.send({ type: "summon_cursor", goal: "Open the Export dialog", reason: "It takes a few clicks" });
    second.send({ done: true });

    // The proposal pre-opens the companion before anyone presses the summon button.
    const summon = page.locator('[data-affordance-id="summon-cursor-pelloch"]');
    await summon.waitFor();
    await waitFor(() => shell.calls("open_cursor_companion").length === 1);
    expect(await summon.innerText()).toContain("Summon Cursor Pelloch");

    // A second page of the same origin plays the companion's side of the events.
    const companion = await context.newPage();
    await companion.goto(`${fake.origin}/privacy.html`);
    await companion.evaluate(() => {
      const heard: unknown[] = [];
      (window as unknown as { heard: unknown[] }).heard = heard;
      const ipc = (window as unknown as { __ORRIVALE_IPC__: TestIpc }).__ORRIVALE_IPC__;
      for (const name of ["companion-new-goal", "companion-deploy"]) {
        void ipc.listen(name, (e: { event: string; payload: unknown }) => heard.push([e.event, e.payload]));
      }
    });
    shell.clear();
    await summon.click();
    await companion.waitForFunction(() => (window as unknown as { heard: unknown[] }).heard.length === 1);
    const order = shell
      .calls()
      .filter(
        (c) =>
          c.label === "agent-island" &&
          !c.cmd.startsWith("plugin:window") &&
          !/cursor_position|refresh_os_cursor/.test(c.cmd),
      )
      .map((c) => (c.cmd === "plugin:event|emit" ? `emit ${String(c.args.event)}` : c.cmd));
    expect(order).toEqual([
      "plugin:event|listen",
      "get_session_token",
      "set_agent_user_id",
      "open_cursor_companion",
      "emit companion-new-goal",
    ]);
    expect(shell.calls("set_agent_user_id")[0]?.args).toEqual({ userId: "u1" });
    expect(await page.evaluate(() => localStorage.getItem("mentor_seed_goal"))).toBe("Open the Export dialog");
    expect(await companion.evaluate(() => (window as unknown as { heard: unknown[] }).heard)).toEqual([
      ["companion-new-goal", "Open the Export dialog"],
    ]);

    await companion.evaluate(() =>
      (window as unknown as { __ORRIVALE_IPC__: TestIpc }).__ORRIVALE_IPC__.invoke("plugin:event|emit", {
        event: "companion-ready",
        payload: null,
      }),
    );
    await page.waitForFunction(() =>
      document
        .querySelector('[data-affordance-id="summon-cursor-pelloch"]')
        ?.textContent?.includes("Deploying cursor…"),
    );
    await companion.waitForFunction(() => (window as unknown as { heard: unknown[] }).heard.length === 2);
    // After the hand-off the card folds back into the bar.
    await page.locator('[data-component="IslandBar"]').waitFor();
    expect(await page.locator('[data-component="IslandCard"]').count()).toBe(0);

    shell.clear();
    await page.keyboard.press("Escape");
    await waitFor(() => shell.calls("close_agent_island").length === 1);
    const closing = shell
      .calls()
      .filter((c) => /close_/.test(c.cmd))
      .map((c) => c.cmd);
    expect(closing).toEqual(["close_cursor_companion", "close_agent_island"]);
  });

  it("with the shell holding no token (signed out) asks the chat nothing and says why", async () => {
    await islandShell({ get_session_token: () => null });
    newConversationStreams();
    const page = await openIsland();
    await page.evaluate(() => localStorage.setItem(`orrivale_session_token:${window.location.origin}`, "stale"));
    await ask(page, "What now?");
    await page.getByText("Error: Not signed in").waitFor();
    expect(fake.requests("POST", "/api/chat")).toEqual([]);
  });

  it("shows the not-enabled text after twenty empty answers", async () => {
    const shell = await islandShell({ get_agent_init_data: () => null });
    const page = await openIsland();
    await page.getByText("Please enable the Agent from within Orrivale first, then use the hotkey.").waitFor();
    expect(shell.calls("get_agent_init_data")).toHaveLength(20);
    expect(await page.locator('[data-affordance-id="agent-island-input"]').count()).toBe(0);
  });

  it("sends neither screenshot nor its paragraph with capture off, and recaptures nothing", async () => {
    const shell = await islandShell({
      get_agent_init_data: () =>
        initData({ selected_text: "", screenshot_base64: SHOT, screenshot_status: "captured" }),
    });
    const chats = newConversationStreams();
    const page = await openIsland();
    await page.locator('[data-affordance-id="agent-island-toggle-capture"]').click();
    expect(await page.locator('[data-affordance-id="agent-island-toggle-capture"]').getAttribute("title")).toBe(
      "Screen capture off",
    );
    await ask(page, "What now?");
    const first = await chats.next(0);
    expect(first.body.screenshot_base64).toBeNull();
    expect("context" in first.body).toBe(false);
    first.send({ type: "text", content: "Hi" });
    first.send({ done: true });
    await page.getByText("Hi", { exact: true }).waitFor();
    await ask(page, "Again?");
    const second = await chats.next(1);
    expect(second.body.screenshot_base64).toBeNull();
    expect(shell.calls("recapture_context")).toEqual([]);
  });

  it("lets the question go without a screenshot that stays pending for 4 s", async () => {
    await islandShell({ get_agent_init_data: () => initData() });
    const chats = newConversationStreams();
    const page = await openIsland({ clock: true });
    const send = page.locator('[data-affordance-id="agent-island-send-message"]');
    await page.locator('[data-affordance-id="agent-island-input"]').fill("Without the picture");
    await page.clock.runFor(3_500);
    expect(await send.isDisabled()).toBe(true);
    await page.clock.runFor(1_000);
    expect(await send.isDisabled()).toBe(false);
    await send.click();
    const first = await chats.next(0);
    expect(first.body.screenshot_base64).toBeNull();
    expect(first.body.context).not.toContain("A fresh screenshot");
  });
});

describe("how a turn ends", () => {
  it.each([
    {
      name: "a stream that closes without done keeps the text received",
      play: (s: ChatStream) => (s.send({ type: "text", content: "Half an answer" }), s.end()),
      reply: "Half an answer",
    },
    {
      name: "an error after some text shows only the error",
      play: (s: ChatStream) => (s.send({ type: "text", content: "Partial" }), s.send({ error: "overloaded" })),
      reply: "Error: overloaded",
    },
    {
      name: "a stream closed with nothing adds no reply",
      play: (s: ChatStream) => s.end(),
      reply: null,
    },
  ])("$name", async ({ play, reply }) => {
    await islandShell();
    const chats = newConversationStreams();
    const page = await openIsland();
    await ask(page, "Question");
    play(await chats.next(0));
    await page.waitForFunction(
      () => !document.querySelector('[data-component="IslandThinking"], [data-component="IslandReply"]'),
    );
    expect(await messageTexts(page)).toEqual(reply ? ["Question", reply] : ["Question"]);
  });

  it.each([
    { name: "a refused chat", status: 500, where: "/api/chat", text: "Error: Chat error: 500" },
    {
      name: "a refused conversation",
      status: 503,
      where: "/api/conversations/",
      text: "Error: Failed to create conversation: 503",
    },
  ])("$name becomes an error message that is never sent back as history", async ({ status, where, text }) => {
    await islandShell();
    const chats = newConversationStreams();
    fake.once("POST", where, { status, json: { detail: "no" } });
    const page = await openIsland();
    await ask(page, "First");
    await page.getByText(text).waitFor();
    await ask(page, "Second");
    const next = await chats.next(0);
    expect(next.body.messages).toEqual([
      { role: "user", content: "First" },
      { role: "user", content: "Second" },
    ]);
  });

  it("re-runs the last question against a fresh screen without storing it again", async () => {
    const shell = await islandShell({
      recapture_context: () => ({ screenshot_base64: SHOT, screenshot_status: "captured" }),
    });
    const chats = newConversationStreams();
    const page = await openIsland();
    await ask(page, "Where am I?");
    const first = await chats.next(0);
    first.send({ type: "text", content: "On a page." });
    first.send({ done: true });
    await page.getByText("On a page.").waitFor();
    await page.locator('[data-affordance-id="agent-island-refresh"]').click();
    const again = await chats.next(1);
    expect(again.body.messages).toEqual([{ role: "user", content: "Where am I?" }]);
    expect(shell.calls("recapture_context")).toHaveLength(1);
    expect(fake.requests("POST", "/api/conversations/c1/messages")).toHaveLength(1);
    again.send({ type: "text", content: "Still there." });
    again.send({ done: true });
    await page.getByText("Still there.").waitFor();
    expect(await messageTexts(page)).toEqual(["Where am I?", "Still there."]);
  });
});

describe("the island's window", () => {
  it("lets the pointer through except over its controls, reading the corner in physical pixels", async () => {
    let pointer: [number, number] = [5, 5];
    // The window's corner sits at (100, 50) in points on a screen scaled by two.
    const shell = await islandShell({
      get_cursor_position: () => pointer,
      "plugin:window|outer_position": () => ({ x: 200, y: 100 }),
      "plugin:window|scale_factor": () => 2,
    });
    const page = await openIsland();
    await page.locator('[data-component="IslandBar"]').waitFor();
    const ignores = () => shell.calls("plugin:window|set_ignore_cursor_events").map((c) => c.args.value);
    await waitFor(() => ignores().length === 1 && shell.calls("refresh_os_cursor").length === 1);
    expect(ignores()).toEqual([true]);
    expect(shell.calls("refresh_os_cursor")).toHaveLength(1);

    const box = (await page.locator('[data-component="IslandBar"]').boundingBox())!;
    pointer = [box.x + 100 + 2, box.y + 50 + 2];
    await waitFor(() => ignores().length === 2);
    await page.waitForTimeout(200);
    expect(ignores()).toEqual([true, false]);
    expect(shell.calls("refresh_os_cursor")).toHaveLength(1);
  });

  it("tucks into the notch for the ghost cursor and comes back only when the ghost put it there", async () => {
    const shell = await islandShell();
    const page = await openIsland();
    await page.locator('[data-component="IslandBar"]').waitFor();
    await shell.emit("ghost-cursor-active", true);
    await page.locator(".island-notch").waitFor();
    await shell.emit("ghost-cursor-active", false);
    await page.locator('[data-component="IslandBar"]').waitFor();

    await page.locator('[data-affordance-id="agent-island-minimize"]').click();
    await page.locator(".island-notch").waitFor();
    await shell.emit("ghost-cursor-active", true);
    await shell.emit("ghost-cursor-active", false);
    await page.waitForTimeout(100);
    expect(await page.locator(".island-notch").count()).toBe(1);
    await page.locator('[data-affordance-id="agent-island-notch-restore"]').press("Enter");
    await page.locator('[data-component="IslandBar"]').waitFor();
  });

  it("minimises itself after 90 s without input, but not while an answer streams", async () => {
    await islandShell();
    const chats = newConversationStreams();
    const page = await openIsland({ clock: true });
    await page.locator('[data-component="IslandBar"]').waitFor();
    await ask(page, "Long one");
    await chats.next(0);
    await page.clock.runFor(100_000);
    expect(await page.locator(".island-notch").count()).toBe(0);
    chats.opened[0]!.send({ done: true });
    chats.opened[0]!.end();
    await page.waitForFunction(() => !document.querySelector('[data-component="IslandThinking"]'));
    await page.clock.runFor(80_000);
    expect(await page.locator(".island-notch").count()).toBe(0);
    await page.clock.runFor(15_000);
    await page.locator(".island-notch").waitFor();
  });
});

describe("the island's bookmark", () => {
  async function bookmarkIsland(init: Record<string, unknown>) {
    const shell = await islandShell({ get_agent_init_data: () => initData(init) });
    fake.on("POST", "/api/captures/images", { json: { image_url: "https://cdn.example/shot.png" } });
    fake.on("POST", "/api/captures/", { json: { id: "cap-1" } });
    fake.on("POST", "/api/captures/process-link", { json: {} });
    fake.on("POST", "/api/conversations/", { json: { id: "c-text" } });
    const page = await openIsland();
    await page.locator('[data-affordance-id="agent-island-quick-capture"]').click();
    await page.locator('[data-affordance-id="agent-island-context-caption"]').waitFor();
    return { shell, page };
  }
  const captureBodies = () => jsonOf("/api/captures/");
  const savedEvents = (shell: ShellShim) =>
    shell
      .calls("plugin:event|emit")
      .filter((c) => c.args.event === "agent-capture-saved")
      .map((c) => c.args.payload);

  it("saves a page with a URL as a link capture and asks for its summary", async () => {
    const { shell, page } = await bookmarkIsland({ screenshot_base64: SHOT, screenshot_status: "captured" });
    expect(await page.locator('[data-affordance-id="agent-island-context-caption"]').inputValue()).toBe("E = mc^2");
    await page.locator('[data-affordance-id="agent-island-context-caption"]').fill("  physics  ");
    await page.locator('[data-affordance-id="agent-island-context-caption"]').press("Enter");
    await waitFor(() => savedEvents(shell).length === 1);
    expect(fake.apiRequests().map((r) => r.path)).toEqual([
      "/api/captures/images",
      "/api/captures/",
      "/api/captures/process-link",
    ]);
    const upload = fake.requests("POST", "/api/captures/images")[0]!;
    expect(upload.headers["content-type"]).toMatch(/^multipart\/form-data/);
    expect(upload.body).toContain('name="file"; filename="screenshot.png"');
    expect(captureBodies()).toEqual([
      {
        content: "physics",
        content_type: "link",
        url: "https://example.com/physics",
        image_url: "https://cdn.example/shot.png",
        conversation_id: null,
        waypoints: [],
      },
    ]);
    expect(jsonOf("/api/captures/process-link")).toEqual([
      {
        capture_id: "cap-1",
        url: "https://example.com/physics",
        provider: "anthropic",
        page_text: "All about energy",
        screenshot_base64: SHOT,
      },
    ]);
    expect(savedEvents(shell)).toEqual([{ captureId: "cap-1", conversationId: null }]);
    expect(await page.locator('[data-affordance-id="agent-island-quick-capture"]').innerText()).toContain("Saved");

    // A second save within the flash is ignored.
    await page.locator('[data-affordance-id="agent-island-quick-capture"]').click();
    await page.locator('[data-affordance-id="agent-island-context-bookmark"]').click();
    await page.waitForTimeout(300);
    expect(captureBodies()).toHaveLength(1);
  });

  it("a failed save says so and never flashes 'Saved'; with capture off the button stays, unavailable", async () => {
    const { shell, page } = await bookmarkIsland({ screenshot_base64: SHOT, screenshot_status: "captured" });
    fake.on("POST", "/api/captures/", { status: 500, body: "" });
    const button = page.locator('[data-affordance-id="agent-island-quick-capture"]');
    const labels: string[] = [];
    await page.exposeFunction("__label", (text: string) => labels.push(text));
    await page.evaluate(() => {
      const target = document.querySelector(".island-input-row") ?? document.body;
      new MutationObserver(() => {
        const b = document.querySelector('[data-affordance-id="agent-island-quick-capture"]');
        if (b) void (window as unknown as { __label(t: string): void }).__label(b.textContent ?? "");
      }).observe(target, { subtree: true, childList: true, characterData: true });
    });
    await page.locator('[data-affordance-id="agent-island-context-bookmark"]').click();
    await page.waitForFunction(
      () => document.querySelector('[data-affordance-id="agent-island-quick-capture"]')?.textContent === "Not saved",
    );
    expect(labels.some((l) => l.includes("Saved"))).toBe(false);
    expect(savedEvents(shell)).toEqual([]);
    await page.waitForFunction(
      () => document.querySelector('[data-affordance-id="agent-island-quick-capture"]')?.textContent === "🔖",
    );

    // Screen capture off: no composer can open, and the bookmark button does not vanish.
    await page.locator('[data-affordance-id="agent-island-toggle-capture"]').click();
    expect(await button.isDisabled()).toBe(true);
    await button.click({ force: true });
    expect(await button.isVisible()).toBe(true);
    expect(await page.locator('[data-component="QuickCaptureComposer"]').count()).toBe(0);
  });

  it("saves an image capture with the URL when 'capture url' is unchecked", async () => {
    await bookmarkIsland({ screenshot_base64: SHOT, screenshot_status: "captured" });
    const page = context.pages().at(-1)!;
    await page.locator('[data-affordance-id="agent-island-context-capture-url"]').uncheck();
    await page.locator('[data-affordance-id="agent-island-context-bookmark"]').click();
    await waitFor(() => captureBodies().length === 1);
    expect(captureBodies()[0]).toEqual({
      content: "E = mc^2",
      content_type: "mixed",
      url: "https://example.com/physics",
      image_url: "https://cdn.example/shot.png",
      conversation_id: null,
      waypoints: [],
    });
    expect(fake.requests("POST", "/api/captures/process-link")).toEqual([]);
  });

  it("saves the source alone as text in a new conversation when there is no screenshot", async () => {
    const { shell, page } = await bookmarkIsland({ selected_text: "", screenshot_status: "pending" });
    await page.locator('[data-affordance-id="agent-island-context-capture-url"]').uncheck();
    await page.locator('[data-affordance-id="agent-island-context-bookmark"]').click();
    await waitFor(() => savedEvents(shell).length === 1);
    expect(jsonOf("/api/conversations/")).toEqual([{ title: "Source: https://example.com/physics" }]);
    expect(captureBodies()).toEqual([
      {
        content: "Source: https://example.com/physics",
        content_type: "text",
        conversation_id: "c-text",
        waypoints: [],
      },
    ]);
    expect(savedEvents(shell)).toEqual([{ captureId: "cap-1", conversationId: "c-text" }]);
  });
});

/** Presses the primary button at (x, y), moves by (dx, dy) in steps and rests before letting go. */
async function dragBy(page: Page, x: number, y: number, dx: number, dy: number, during?: () => Promise<void>) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 8 });
  await during?.();
  // Resting longer than the release's 80 ms look-back leaves no velocity to carry on with.
  await page.waitForTimeout(150);
  await page.mouse.up();
}

const stored = (page: Page, key: string) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null") as unknown, key);

async function conversationCard(page: Page) {
  const chats = newConversationStreams();
  await ask(page, "Question");
  const stream = await chats.next(0);
  stream.send({ type: "text", content: "Answer" });
  stream.send({ done: true });
  await page.getByText("Answer").waitFor();
  return chats;
}

describe("where the island sits", () => {
  it("snaps the dragged bar to the grid, shows where it lands, keeps it and reads it back", async () => {
    await islandShell();
    const page = await openIsland();
    const bar = page.locator('[data-component="IslandBar"]');
    await bar.waitFor();
    const before = (await bar.boundingBox())!;
    // Pressing on the text area selects text and never drags.
    const input = (await page.locator('[data-affordance-id="agent-island-input"]').boundingBox())!;
    await dragBy(page, input.x + 20, input.y + input.height / 2, -300, -200);
    expect(await bar.boundingBox()).toEqual(before);
    expect(await stored(page, "pelloch-island-pill-v2")).toBeNull();

    let ghost: { x: number; y: number; width: number; height: number } | null = null;
    await dragBy(page, before.x + 4, before.y + before.height / 2, -300, -200, async () => {
      ghost = await page.locator(".island-drop-ghost").boundingBox();
    });
    const cx = Math.round((before.x + before.width / 2 - 300) / 96) * 96;
    const cy = Math.round((before.y + before.height / 2 - 200) / 96) * 96;
    const place = { x: cx - before.width / 2, y: 720 - (cy + before.height / 2) };
    expect(await stored(page, "pelloch-island-pill-v2")).toEqual(place);
    expect(ghost).toEqual({ x: place.x, y: cy - before.height / 2, width: before.width, height: before.height });
    expect(await page.locator(".island-drop-ghost").count()).toBe(0);
    // It glides there, then sits exactly on the grid point.
    await page.waitForTimeout(600);
    expect(await bar.boundingBox()).toEqual({ ...before, x: place.x, y: cy - before.height / 2 });

    await page.reload();
    await bar.waitFor();
    expect(await bar.boundingBox()).toEqual({ ...before, x: place.x, y: cy - before.height / 2 });
  });

  it("pulls a stored bar back inside a smaller window", async () => {
    await islandShell();
    const page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem("pelloch-island-pill-v2", '{"x":5000,"y":-30}'));
    await page.goto(`${fake.origin}/island.html`);
    const bar = page.locator('[data-component="IslandBar"]');
    await bar.waitFor();
    await page.waitForTimeout(600);
    const box = (await bar.boundingBox())!;
    expect([box.x, box.y + box.height]).toEqual([1280 - 16 - 576, 720 - 16]);
    expect(await stored(page, "pelloch-island-pill-v2")).toEqual({ x: 1280 - 16 - 576, y: 16 });
  });

  it("docks the dragged card where it is let go, keeps the pointer while dragging, and reads the dock back", async () => {
    const shell = await islandShell();
    const page = await openIsland();
    await page.locator('[data-component="IslandBar"]').waitFor();
    await conversationCard(page);
    const card = page.locator('[data-component="IslandCard"]');
    const start = (await card.boundingBox())!;
    expect(start.x).toBe(1280 - 10 - 360);
    const ignores = () => shell.calls("plugin:window|set_ignore_cursor_events").map((c) => c.args.value);
    // The pointer the shell reports is outside every control, so the window lets it through...
    await waitFor(() => ignores().at(-1) === true);

    const title = (await page.locator(".island-card-header strong").boundingBox())!;
    let ghostSide: string | null = null;
    await dragBy(page, title.x + 5, title.y + 5, -420, 30, async () => {
      ghostSide = await page.locator(".island-dock-ghost").getAttribute("data-side");
      // ...except while a drag is under way.
      await waitFor(() => ignores().at(-1) === false);
    });
    expect(ghostSide).toBe("center");
    expect(await card.getAttribute("data-dock")).toBe("center");
    expect(await stored(page, "pelloch-island-dock")).toEqual({ side: "center", dockY: 30 });
    await waitFor(() => ignores().at(-1) === true);
    await page.waitForTimeout(400);
    expect(await card.boundingBox()).toEqual({ ...start, x: 460, y: start.y + 30 });

    // Far down the card stops 10 px above the window's bottom edge.
    await dragBy(page, title.x - 420 + 5, title.y + 35, -600, 400);
    expect(await stored(page, "pelloch-island-dock")).toEqual({ side: "left", dockY: 46 });
    await page.waitForTimeout(400);
    const low = (await card.boundingBox())!;
    expect([low.x, low.y + low.height]).toEqual([10, 720 - 10]);

    await page.reload();
    await conversationCard(page);
    expect(await card.getAttribute("data-dock")).toBe("left");
    expect(await card.boundingBox()).toEqual(low);
  });

  it("tucks the bar into the notch from where it stands, and lets the notch go when restored", async () => {
    await islandShell();
    const page = await openIsland();
    const bar = page.locator('[data-component="IslandBar"]');
    await bar.waitFor();
    const box = (await bar.boundingBox())!;
    await page.locator('[data-affordance-id="agent-island-minimize"]').click();
    const tucking = page.locator(".island-tucking");
    const offset = await tucking.evaluate((el) => [
      (el as HTMLElement).style.getPropertyValue("--tuck-x"),
      (el as HTMLElement).style.getPropertyValue("--tuck-y"),
    ]);
    expect(offset).toEqual([`${640 - (box.x + box.width / 2)}px`, `${20 - (box.y + box.height / 2)}px`]);
    await tucking.waitFor({ state: "detached" });
    await page.locator('[data-affordance-id="agent-island-notch-restore"]').click();
    await bar.waitFor();
    expect(await page.locator('.island-notch[data-leaving="1"]').count()).toBe(1);
    await page.locator(".island-notch").waitFor({ state: "detached" });
  });
});

describe("the message list's scrolling", () => {
  it("follows the answer until the user wheels up, and again at the end or after a new question", async () => {
    await islandShell();
    const chats = newConversationStreams();
    const page = await openIsland();
    await ask(page, "Tell me a lot");
    const stream = await chats.next(0);
    const list = page.locator('[data-component="IslandMessages"]');
    const paragraphs = (from: number) =>
      Array.from({ length: 30 }, (_, i) => `Paragraph ${from + i} of a long answer.\n\n`).join("");
    const rest = () => list.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    const top = () => list.evaluate((el) => el.scrollTop);

    stream.send({ type: "text", content: paragraphs(0) });
    await page.getByText("Paragraph 29 of").waitFor();
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="IslandMessages"]')!;
      return el.scrollHeight > el.clientHeight + 200 && el.scrollHeight - el.scrollTop - el.clientHeight <= 1;
    });

    const box = (await list.boundingBox())!;
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.mouse.wheel(0, -150);
    await page.waitForTimeout(200);
    const readingAt = await top();
    stream.send({ type: "text", content: paragraphs(30) });
    await page.getByText("Paragraph 59 of").waitFor();
    await page.waitForTimeout(200);
    expect(await top()).toBe(readingAt);

    // Back at the end, it follows again.
    await list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await page.waitForTimeout(100);
    stream.send({ type: "text", content: paragraphs(60) });
    await page.getByText("Paragraph 89 of").waitFor();
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="IslandMessages"]')!;
      return el.scrollHeight - el.scrollTop - el.clientHeight <= 1;
    });

    stream.send({ done: true });
    await page.waitForFunction(() => !document.querySelector('[data-component="IslandReply"]'));
    await page.mouse.wheel(0, -300);
    await page.waitForTimeout(200);
    expect(await rest()).toBeGreaterThan(100);
    await ask(page, "And more?");
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-component="IslandMessages"]')!;
      return el.scrollHeight - el.scrollTop - el.clientHeight <= 1;
    });
  });
});

describe("the bar on opening", () => {
  it("shows the companion's stop notice once, for 7 s", async () => {
    await islandShell();
    const page = await context.newPage();
    await page.clock.install();
    await page.addInitScript(() => {
      if (sessionStorage.getItem("__seeded")) return;
      localStorage.setItem("mentor_stop_notice", "Pelloch cursor session stopped due to inactivity");
      sessionStorage.setItem("__seeded", "1");
    });
    await page.goto(`${fake.origin}/island.html`);
    const notice = page.getByText("Pelloch cursor session stopped due to inactivity");
    await notice.waitFor();
    expect(await page.evaluate(() => localStorage.getItem("mentor_stop_notice"))).toBeNull();
    await page.clock.runFor(6_500);
    expect(await notice.count()).toBe(1);
    await page.clock.runFor(600);
    await notice.waitFor({ state: "detached" });
    await page.reload();
    await page.locator('[data-component="IslandBar"]').waitFor();
    expect(await page.locator(".island-stop-notice").count()).toBe(0);
  });

  it("takes the focus back while the window settles, but not from another field", async () => {
    await islandShell();
    const page = await openIsland({ clock: true });
    await page.locator('[data-component="IslandBar"]').waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("data-affordance-id") ?? null);
    // The first try comes once the waiting context has been read, a moment after the bar shows.
    await expect.poll(focused).toBe("agent-island-input");
    // Something else takes it right after the first try; the later tries bring it back.
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await page.clock.runFor(400);
    expect(await focused()).toBe("agent-island-input");

    // With the bookmark caption in use, a window focus leaves it alone.
    await page.locator('[data-affordance-id="agent-island-quick-capture"]').click();
    await page.clock.runFor(100);
    await expect.poll(focused).toBe("agent-island-context-caption");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    expect(await focused()).toBe("agent-island-context-caption");
    // Without it, a window focus brings the input back.
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    expect(await focused()).toBe("agent-island-input");
  });
});
