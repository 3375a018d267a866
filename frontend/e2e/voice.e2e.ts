// The voice card in an assistant reply against the fake service: an ended session shows what was
// said; where the page has no WebRTC (as in the desktop shell's web view) starting says it could
// not start, and nothing is reported.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { openChat, useChatSession, type ChatService } from "./chat-harness";
import { context, fake, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "voice", "e07b3c9a15"].join("_");
const session = useChatSession(TOKEN);
let service: ChatService;
let page: Page;
beforeEach(() => {
  ({ service, page } = session);
});

async function openVoiceReply(sessionId: string) {
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  service.addMessage("general", "user", "Call me");
  service.addMessage("general", "assistant", `Let us talk: [[ref:voice_session:${sessionId}|Practice call]]`);
  await openChat(page, "/chat/general");
}

const card = () => page.locator('[data-component="VoiceSession"]');

describe("voice card", () => {
  it("an ended session shows its transcript and no way to restart it", async () => {
    fake.on("GET", "/api/pelloch/voice-sessions/v1", {
      json: { ended: true, transcript: "Them: Hello\nVoice agent: Hi there\nThem: Bye" },
    });
    await openVoiceReply("v1");
    await card().getByText("Conversation ended").waitFor();
    expect(await card().locator("li").allInnerTexts()).toEqual(["Voice agent: Hi there", "Them: Bye"]);
    await card().getByRole("button", { name: "Show the full transcript" }).click();
    expect(await card().locator("li").count()).toBe(3);
    expect(await card().getByRole("button", { name: "Start talking" }).count()).toBe(0);
  });

  it("without WebRTC the start fails with its text, asks for no token and reports nothing", async () => {
    await context.addInitScript(() => {
      delete (window as unknown as { RTCPeerConnection?: unknown }).RTCPeerConnection;
    });
    fake.on("GET", "/api/pelloch/voice-sessions/v2", { json: { ended: false, transcript: "" } });
    await openVoiceReply("v2");
    await card().getByText("Live voice conversation").waitFor();
    await card().getByRole("button", { name: "Start talking" }).click();
    await card().getByText("Could not start the voice session").waitFor();
    await card().getByRole("button", { name: "Talk again" }).waitFor();
    expect(fake.requests("POST", "/api/pelloch/voice-sessions/v2/token")).toHaveLength(0);
    expect(fake.requests("POST", "/api/pelloch/voice-sessions/v2/end")).toHaveLength(0);
  });
});
