import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CaptionPacer,
  END_CALL_ANSWER,
  LOOKUP_FAILED,
  QUIET_TEXT,
  VoiceCall,
  callWorthReporting,
  reportContinues,
  type Outgoing,
} from "./voice-call";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00Z"));
});
afterEach(() => vi.useRealTimers());

function call(runTool: (name: string) => Promise<string> = async () => "ok") {
  const sent: Outgoing[] = [];
  const ends: (string | null)[] = [];
  const captions: string[] = [];
  const voice = new VoiceCall({
    send: (e) => sent.push(e),
    onEnd: (r) => ends.push(r),
    onCaption: (t) => captions.push(t),
    runTool,
  });
  const feed = (event: Record<string, unknown>) => voice.receive(JSON.stringify(event));
  return { voice, sent, ends, captions, feed };
}

const silences = (sent: Outgoing[]) =>
  sent
    .filter((e) => e.type === "session.update")
    .map(
      (e) =>
        (e.session as { audio: { input: { turn_detection: { silence_duration_ms: number } } } }).audio.input
          .turn_detection.silence_duration_ms,
    );

describe("opening", () => {
  it("asks the assistant to speak first", () => {
    const c = call();
    c.voice.open();
    expect(c.sent).toEqual([{ type: "response.create" }]);
  });

  it("ignores frames that are not JSON objects", () => {
    const c = call();
    c.voice.receive("not json");
    c.voice.receive(JSON.stringify(42));
    c.voice.receive(new ArrayBuffer(2));
    expect(c.sent).toEqual([]);
  });
});

describe("turn detection on long turns", () => {
  it.each<[string, number, number[]]>([
    ["a short turn changes nothing", 11_000, []],
    ["12 s of speech raises the silence to 900 ms, and stopping puts 400 back", 13_000, [900, 400]],
    ["30 s raises it to 1,500 ms", 31_000, [900, 1500, 400]],
    ["60 s raises it to 2,000 ms", 61_000, [900, 1500, 2000, 400]],
  ])("%s", (_, speechMs, expected) => {
    const c = call();
    c.feed({ type: "input_audio_buffer.speech_started", item_id: "u1", audio_start_ms: 0 });
    vi.advanceTimersByTime(speechMs);
    c.feed({ type: "input_audio_buffer.speech_stopped", item_id: "u1", audio_end_ms: speechMs });
    vi.advanceTimersByTime(60_000);
    expect(silences(c.sent)).toEqual(expected);
  });
});

describe("short interruptions", () => {
  const interrupt = (c: ReturnType<typeof call>, lengthMs: number, assistantSpeaking = true) => {
    if (assistantSpeaking) c.feed({ type: "output_audio_buffer.started" });
    c.feed({ type: "input_audio_buffer.speech_started", item_id: "u9", audio_start_ms: 1000 });
    c.feed({ type: "input_audio_buffer.speech_stopped", item_id: "u9", audio_end_ms: 1000 + lengthMs });
    c.feed({ type: "response.created", response: { id: "r2" } });
    c.feed({ type: "conversation.item.input_audio_transcription.completed", item_id: "u9", transcript: "uh" });
  };

  it("under 600 ms while the assistant speaks: its response is cancelled, the item deleted, a new response asked, its words dropped", () => {
    const c = call();
    interrupt(c, 400);
    expect(c.sent).toEqual([
      { type: "response.cancel", response_id: "r2" },
      { type: "conversation.item.delete", item_id: "u9" },
      { type: "response.create" },
    ]);
    expect(c.voice.lines).toEqual([]);
  });

  it.each([
    ["600 ms or more is a real turn", 600, true],
    ["a short turn while the assistant is silent is a real turn", 300, false],
  ])("%s", (_, lengthMs, speaking) => {
    const c = call();
    interrupt(c, lengthMs, speaking);
    expect(c.sent.filter((e) => e.type === "response.cancel")).toEqual([]);
    expect(c.voice.lines).toEqual(["Them: uh"]);
  });
});

describe("the quiet check", () => {
  it("ends a call whose assistant speaks but whose line has been silent for 120 s", () => {
    const c = call();
    c.voice.open();
    c.feed({ type: "output_audio_buffer.started" });
    vi.advanceTimersByTime(110_000);
    expect(c.ends).toEqual([]);
    vi.advanceTimersByTime(10_000);
    expect(c.ends).toEqual([QUIET_TEXT]);
  });

  it("leaves a call alone while the user is expected to speak", () => {
    const c = call();
    c.voice.open();
    c.feed({ type: "output_audio_buffer.started" });
    c.feed({ type: "output_audio_buffer.stopped" });
    vi.advanceTimersByTime(300_000);
    expect(c.ends).toEqual([]);
  });
});

describe("captions", () => {
  it("releases whole words at 17 characters a second from the audio's start", () => {
    const shown: string[] = [];
    const pacer = new CaptionPacer((t) => shown.push(t));
    pacer.add("Hello there, sailor. The tide turns at noon.");
    pacer.audioStarted();
    vi.advanceTimersByTime(1000);
    // 17 characters allowed: "Hello there, sail" is cut back to the last whole word.
    expect(pacer.shown).toBe("Hello there,");
    vi.advanceTimersByTime(1000);
    expect(pacer.shown).toBe("Hello there, sailor. The tide");
    vi.advanceTimersByTime(2000);
    expect(pacer.shown).toBe("Hello there, sailor. The tide turns at noon.");
  });

  it("starts 400 ms after the first words when the audio start never comes", () => {
    const pacer = new CaptionPacer(() => undefined);
    pacer.add("One two three four five six");
    vi.advanceTimersByTime(399);
    expect(pacer.shown).toBe("");
    vi.advanceTimersByTime(1 + 1000);
    expect(pacer.shown).toBe("One two three");
  });

  it.each([
    [
      "a final transcript that goes on from what came is taken",
      "Hello there",
      "Hello there, sailor.",
      "Hello there, sailor.",
    ],
    ["one that differs from it is not", "Hello there", "Goodbye now.", "Hello there"],
  ])("%s", (_, streamed, final, shown) => {
    const pacer = new CaptionPacer(() => undefined);
    pacer.add(streamed);
    pacer.audioStarted();
    vi.advanceTimersByTime(60_000);
    pacer.final(final);
    expect(pacer.shown).toBe(shown);
  });

  it("a cut-off reply keeps the line at what was shown", () => {
    const c = call();
    c.feed({ type: "response.created", response: { id: "r1" } });
    c.feed({ type: "response.output_audio_transcript.delta", delta: "Hello there, sailor. The tide" });
    c.feed({ type: "output_audio_buffer.started" });
    vi.advanceTimersByTime(1000);
    c.feed({ type: "output_audio_buffer.cleared" });
    vi.advanceTimersByTime(5000);
    expect(c.captions.at(-1)).toBe("Hello there,");
  });
});

describe("tools and hanging up", () => {
  it("answers a tool's call with its output, or a failure note when it throws", async () => {
    const c = call(async (name) => {
      if (name === "broken") throw new Error("boom");
      return "Sunny";
    });
    c.feed({
      type: "response.output_item.done",
      item: { type: "function_call", name: "weather", call_id: "k1", arguments: '{"city":"Brest"}' },
    });
    c.feed({
      type: "response.output_item.done",
      item: { type: "function_call", name: "broken", call_id: "k2", arguments: "{" },
    });
    await vi.runAllTimersAsync();
    expect(c.sent).toEqual([
      { type: "conversation.item.create", item: { type: "function_call_output", call_id: "k1", output: "Sunny" } },
      { type: "response.create" },
      {
        type: "conversation.item.create",
        item: { type: "function_call_output", call_id: "k2", output: LOOKUP_FAILED },
      },
      { type: "response.create" },
    ]);
    expect(c.voice.toolEvents[0]).toMatchObject({
      tool_name: "weather",
      arguments: { city: "Brest" },
      result: "Sunny",
    });
  });

  it("end_call says goodbye and hangs up after 8 s, or when the goodbye's audio stops", async () => {
    const timed = call();
    timed.feed({ type: "response.output_item.done", item: { type: "function_call", name: "end_call", call_id: "e1" } });
    await Promise.resolve();
    expect(timed.sent[0]).toMatchObject({ item: { output: END_CALL_ANSWER } });
    vi.advanceTimersByTime(7_999);
    expect(timed.ends).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(timed.ends).toEqual([null]);

    const spoken = call();
    spoken.feed({
      type: "response.output_item.done",
      item: { type: "function_call", name: "end_call", call_id: "e1" },
    });
    await Promise.resolve();
    spoken.feed({ type: "output_audio_buffer.started" });
    vi.advanceTimersByTime(20_000);
    expect(spoken.ends).toEqual([]);
    spoken.feed({ type: "output_audio_buffer.stopped" });
    expect(spoken.ends).toEqual([null]);
  });
});

describe("the report", () => {
  it.each([
    [{ lines: [], toolEvents: [], responses: 0 }, false],
    [{ lines: ["Them: hi"], toolEvents: [], responses: 0 }, true],
    [{ lines: [], toolEvents: [{}], responses: 0 }, true],
    [{ lines: [], toolEvents: [], responses: 1 }, true],
  ])("%j is reported: %s", (state, reported) => {
    expect(callWorthReporting(state as never)).toBe(reported);
  });

  it.each([
    [true, true, true, true],
    [false, true, true, false],
    [true, false, true, false],
    [true, true, false, false],
  ])("lines %s, conversation %s, first %s: continues %s", (lines, conversation, first, continues) => {
    expect(reportContinues(lines, conversation, first)).toBe(continues);
  });
});

describe("the call's token usage", () => {
  it("sums every finished response, reading the nested counts and taking what is missing as 0", () => {
    const c = call();
    c.feed({
      type: "response.done",
      response: {
        usage: {
          input_tokens: 120,
          output_tokens: 40,
          input_token_details: { cached_tokens: 64, audio_tokens: 100, cached_tokens_details: { audio_tokens: 50 } },
          output_token_details: { audio_tokens: 30 },
        },
      },
    });
    c.feed({ type: "response.done", response: { usage: { input_tokens: "lots", output_tokens: 2 } } });
    c.feed({ type: "response.done" });
    expect(c.voice.usage).toEqual({
      input_tokens: 120,
      output_tokens: 42,
      cached_tokens: 64,
      audio_input_tokens: 100,
      cached_audio_input_tokens: 50,
      audio_output_tokens: 30,
      responses: 3,
    });
  });
});
