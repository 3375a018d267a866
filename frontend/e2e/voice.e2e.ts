// The voice card in an assistant reply against the fake service: an ended session shows what was
// said; where the page has no WebRTC (as in the desktop shell's web view) starting says it could
// not start, and nothing is reported; over a stand-in peer connection a call opens, captions the
// assistant, runs tools and reports what was said.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installVoice } from "../../tests/fake-service/voice.mjs";
import { openChat, useChatSession, type ChatService } from "./chat-harness";
import { context, fake, useBrowserSuite, waitFor } from "./harness";
import { emitVoice, installVoicePeer, sentVoice } from "./voice-peer";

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

describe("a call over a stand-in peer connection", () => {
  type VoiceModel = {
    secret: string;
    offers: { sdp: string; authorization: string; contentType: string; model: string }[];
    reports: Record<string, unknown>[];
    toolCalls: Record<string, unknown>[];
    put(id: string, session?: Record<string, unknown>): void;
    tool(name: string, output: string): void;
  };
  let voice: VoiceModel;

  beforeEach(async () => {
    voice = installVoice(fake) as VoiceModel;
    await installVoicePeer(context);
  });

  const emit = (...events: Record<string, unknown>[]) => emitVoice(page, ...events);
  const sent = () => sentVoice(page);
  const calls = () => page.evaluate(() => (window as unknown as { __calls: unknown[] }).__calls);

  async function startCall(id: string) {
    voice.put(id);
    await openVoiceReply(id);
    await card().getByRole("button", { name: "Start talking" }).click();
    await card().getByText("Listening - just talk").waitFor();
  }

  it("opens with the offer, asks the assistant to speak first, captions its words and reports what was said", async () => {
    await startCall("v3");
    expect(voice.offers).toEqual([
      {
        sdp: "v=0 stand-in offer",
        authorization: `Bearer ${voice.secret}`,
        contentType: "application/sdp",
        model: "voice-mini",
      },
    ]);
    expect(await page.evaluate(() => (window as unknown as { __answer: string }).__answer)).toContain("fake answer");
    expect((await sent())[0]).toEqual({ type: "response.create" });
    expect(await calls()).toEqual([{ conversation_id: "general", status: "started", continuation: false }]);
    await card().locator('[data-part="voice-level"]').waitFor();
    expect(
      await card()
        .locator("audio")
        .evaluate((a) => (a as HTMLAudioElement).srcObject !== null),
    ).toBe(true);

    const words = "Hello there, how are you doing today?";
    await emit(
      { type: "response.created", response: { id: "r1" } },
      { type: "output_audio_buffer.started" },
      { type: "response.output_audio_transcript.delta", item_id: "a1", delta: words },
    );
    // Released in whole words as the audio plays, then all of it.
    await card().getByText("Hello there,", { exact: true }).waitFor();
    await card().getByText(words, { exact: true }).waitFor();
    await emit(
      { type: "response.output_audio_transcript.done", item_id: "a1", transcript: words },
      { type: "output_audio_buffer.stopped" },
      {
        type: "response.done",
        response: {
          id: "r1",
          usage: { input_tokens: 30, output_tokens: 12, output_token_details: { audio_tokens: 9 } },
        },
      },
      { type: "conversation.item.input_audio_transcription.completed", item_id: "u1", transcript: "Fine, thanks" },
    );
    await card().getByText("Them: Fine, thanks").waitFor();

    await card().getByRole("button", { name: "End" }).click();
    await card().getByText("Conversation ended").waitFor();
    await waitFor(() => voice.reports.length === 1);
    expect(voice.reports[0]).toEqual({
      transcript: `Voice agent: ${words}\nThem: Fine, thanks`,
      conversation_id: "general",
      tool_events: [],
      usage: {
        input_tokens: 30,
        output_tokens: 12,
        cached_tokens: 0,
        audio_input_tokens: 0,
        cached_audio_input_tokens: 0,
        audio_output_tokens: 9,
        responses: 1,
      },
    });
    expect((await calls()).at(-1)).toEqual({ conversation_id: "general", status: "ended", continuation: true });
    expect(await page.evaluate(() => (window as unknown as { __micStopped: number }).__micStopped)).toBe(1);
  });

  it("runs a tool through the service and sends its output back; leaving the page still reports the call", async () => {
    voice.tool("lookup_notes", "Two notes about ferns");
    await startCall("v4");
    await emit({
      type: "response.output_item.done",
      item: { type: "function_call", name: "lookup_notes", call_id: "call-1", arguments: '{"topic":"ferns"}' },
    });
    await expect
      .poll(async () => (await sent()).slice(1), { timeout: 5_000 })
      .toEqual([
        {
          type: "conversation.item.create",
          item: { type: "function_call_output", call_id: "call-1", output: "Two notes about ferns" },
        },
        { type: "response.create" },
      ]);
    expect(voice.toolCalls).toEqual([{ name: "lookup_notes", arguments: { topic: "ferns" }, voice_session_id: "v4" }]);

    await page.goto("about:blank");
    await waitFor(() => voice.reports.length === 1);
    expect(voice.reports[0]!.tool_events).toEqual([
      {
        role: "tool",
        tool_name: "lookup_notes",
        arguments: { topic: "ferns" },
        result: "Two notes about ferns",
        tool_call_id: "call-1",
      },
    ]);
  });

  it("a call in which nothing happened sends no report and does not continue the chat", async () => {
    await startCall("v5");
    await card().getByRole("button", { name: "End" }).click();
    await card().getByText("Conversation ended").waitFor();
    expect((await calls()).at(-1)).toEqual({ conversation_id: "general", status: "ended", continuation: false });
    expect(fake.requests("POST", "/api/pelloch/voice-sessions/v5/end")).toHaveLength(0);
  });

  it("a refused offer ends in the error state with the service's words, and the microphone is let go", async () => {
    voice.put("v6");
    fake.once("POST", "/api/fake-voice/realtime", {
      status: 503,
      headers: { "Content-Type": "text/plain" },
      body: "  no   voice\n capacity ",
    });
    await openVoiceReply("v6");
    await card().getByRole("button", { name: "Start talking" }).click();
    await card().getByText("Voice connection failed (503) - no voice capacity").waitFor();
    await card().getByRole("button", { name: "Talk again" }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { __micStopped: number }).__micStopped)).toBe(1);
  });
});
