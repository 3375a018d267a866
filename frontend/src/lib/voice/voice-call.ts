/**
 * The voice call's event logic, free of any framework and of WebRTC itself: what is sent to the
 * voice service on its data channel and when, how the assistant's words are released as captions
 * in step with its audio, and how the call ends. The connection feeds it the channel's events;
 * timers are the page's own (tests drive them with fake timers).
 */

export const TURN_DETECTION = { type: "server_vad", threshold: 0.6, prefix_padding_ms: 300, silence_duration_ms: 400 };
/** Longer silences before the user's turn ends, once the user has spoken this long (ms). */
export const LONG_TURN_STEPS: readonly [number, number][] = [
  [12_000, 900],
  [30_000, 1_500],
  [60_000, 2_000],
];
export const SHORT_INTERRUPTION_MS = 600;
export const QUIET_CHECK_MS = 10_000;
export const QUIET_LIMIT_MS = 120_000;
export const CAPTION_CHARS_PER_SECOND = 17;
export const CAPTION_TICK_MS = 80;
export const CAPTION_FALLBACK_START_MS = 400;
export const HANG_UP_MS = 8_000;

export const QUIET_TEXT = "The voice connection went quiet, so the call was ended.";
export const END_CALL_ANSWER = "The call is ending - say one brief goodbye now; it hangs up when you finish speaking.";
export const LOOKUP_FAILED = "error: that lookup failed on our side - continue from what you already know.";

export type Outgoing = Record<string, unknown>;

export interface ToolEvent {
  role: "tool";
  tool_name: string;
  arguments: Record<string, unknown>;
  result: string;
  tool_call_id: string;
}

/** Token counts summed over a call's finished responses. */
export interface VoiceUsage {
  input_tokens: number;
  output_tokens: number;
  cached_tokens: number;
  audio_input_tokens: number;
  cached_audio_input_tokens: number;
  audio_output_tokens: number;
  responses: number;
}

export const emptyUsage = (): VoiceUsage => ({
  input_tokens: 0,
  output_tokens: 0,
  cached_tokens: 0,
  audio_input_tokens: 0,
  cached_audio_input_tokens: 0,
  audio_output_tokens: 0,
  responses: 0,
});

const member = (value: unknown, key: string): unknown =>
  value !== null && typeof value === "object" ? (value as Record<string, unknown>)[key] : undefined;
const tokens = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The total after one `response.done`: its `usage` added in, anything missing or not a number as 0. */
export function addUsage(total: VoiceUsage, usage: unknown): VoiceUsage {
  const input = member(usage, "input_token_details");
  return {
    input_tokens: total.input_tokens + tokens(member(usage, "input_tokens")),
    output_tokens: total.output_tokens + tokens(member(usage, "output_tokens")),
    cached_tokens: total.cached_tokens + tokens(member(input, "cached_tokens")),
    audio_input_tokens: total.audio_input_tokens + tokens(member(input, "audio_tokens")),
    cached_audio_input_tokens:
      total.cached_audio_input_tokens + tokens(member(member(input, "cached_tokens_details"), "audio_tokens")),
    audio_output_tokens:
      total.audio_output_tokens + tokens(member(member(usage, "output_token_details"), "audio_tokens")),
    responses: total.responses + 1,
  };
}

export interface VoiceCallHooks {
  send(event: Outgoing): void;
  /** The caption line as released so far. */
  onCaption?(text: string): void;
  onLine?(line: string): void;
  onEnd(reason: string | null): void;
  runTool(name: string, args: Record<string, unknown>): Promise<string>;
}

/**
 * The assistant's words released at 17 characters a second in whole words, from the start of its
 * audio (or 400 ms after its first words when the audio start never comes).
 */
export class CaptionPacer {
  private text = "";
  private released = "";
  private startedAt: number | null = null;
  private fallback: ReturnType<typeof setTimeout> | null = null;
  private tick: ReturnType<typeof setInterval> | null = null;
  private frozen = false;

  constructor(private readonly show: (text: string) => void) {}

  /** More of the assistant's words arrived. */
  add(delta: string): void {
    if (this.frozen) return;
    this.text += delta;
    if (this.startedAt === null && this.fallback === null)
      this.fallback = setTimeout(() => this.audioStarted(), CAPTION_FALLBACK_START_MS);
  }

  audioStarted(): void {
    if (this.startedAt !== null || this.frozen) return;
    this.clearFallback();
    this.startedAt = Date.now();
    this.tick = setInterval(() => this.release(), CAPTION_TICK_MS);
  }

  /** The finished transcript: taken when nothing came before, or when it goes on from what came. */
  final(transcript: string): void {
    if (this.frozen) return;
    if (!this.text || transcript.startsWith(this.text.slice(0, 24))) this.text = transcript;
    this.release();
  }

  /** The audio was cut off: the line stays at what was already shown. */
  freeze(): void {
    this.frozen = true;
    this.stop();
  }

  stop(): void {
    this.clearFallback();
    if (this.tick !== null) clearInterval(this.tick);
    this.tick = null;
  }

  get shown(): string {
    return this.released;
  }

  private clearFallback() {
    if (this.fallback !== null) clearTimeout(this.fallback);
    this.fallback = null;
  }

  private release() {
    if (this.startedAt === null) return;
    const allowed = Math.floor(((Date.now() - this.startedAt) / 1000) * CAPTION_CHARS_PER_SECOND);
    let cut = this.text.length;
    if (allowed < this.text.length) {
      const space = this.text.lastIndexOf(" ", allowed);
      cut = space > 0 ? space : 0;
    }
    const next = this.text.slice(0, cut);
    if (next !== this.released) {
      this.released = next;
      this.show(next);
    }
    if (cut === this.text.length && this.tick !== null && this.text) {
      clearInterval(this.tick);
      this.tick = null;
    }
  }
}

/** One call's channel logic, from the channel's opening to the end. */
export class VoiceCall {
  readonly lines: string[] = [];
  readonly toolEvents: ToolEvent[] = [];
  responses = 0;
  usage: VoiceUsage = emptyUsage();
  private assistantSpeaking = false;
  private lastEventAt = Date.now();
  private quiet: ReturnType<typeof setInterval> | null = null;
  private turnTimers: ReturnType<typeof setTimeout>[] = [];
  private raised = false;
  private userSpeech: { itemId: string; startMs: number; duringAssistant: boolean } | null = null;
  private cancelNext: string | null = null;
  private dropped = new Set<string>();
  private hangUp: ReturnType<typeof setTimeout> | null = null;
  private ending = false;
  private ended = false;
  private pacer: CaptionPacer;

  constructor(private readonly hooks: VoiceCallHooks) {
    this.pacer = new CaptionPacer((text) => hooks.onCaption?.(text));
  }

  /** The channel opened: the assistant speaks first, and the quiet check starts. */
  open(): void {
    this.hooks.send({ type: "response.create" });
    this.lastEventAt = Date.now();
    this.quiet = setInterval(() => {
      // Only while the assistant speaks: a silent user is not a dead line.
      if (this.assistantSpeaking && Date.now() - this.lastEventAt >= QUIET_LIMIT_MS) this.end(QUIET_TEXT);
    }, QUIET_CHECK_MS);
  }

  /** One frame from the channel (a JSON text); anything else is ignored. */
  receive(frame: unknown): void {
    if (this.ended || typeof frame !== "string") return;
    let event: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(frame);
      if (typeof parsed !== "object" || parsed === null) return;
      event = parsed as Record<string, unknown>;
    } catch {
      return;
    }
    this.lastEventAt = Date.now();
    const type = event.type;
    const itemId = typeof event.item_id === "string" ? event.item_id : "";
    switch (type) {
      case "output_audio_buffer.started":
        this.assistantSpeaking = true;
        this.pacer.audioStarted();
        if (this.ending && this.hangUp !== null) {
          clearTimeout(this.hangUp);
          this.hangUp = null;
        }
        break;
      case "output_audio_buffer.stopped":
        this.assistantSpeaking = false;
        if (this.ending) this.end(null);
        break;
      case "output_audio_buffer.cleared":
        this.assistantSpeaking = false;
        this.pacer.freeze();
        break;
      case "input_audio_buffer.speech_started":
        this.userSpeech = {
          itemId,
          startMs: typeof event.audio_start_ms === "number" ? event.audio_start_ms : 0,
          duringAssistant: this.assistantSpeaking,
        };
        this.longTurnTimers();
        break;
      case "input_audio_buffer.speech_stopped": {
        this.clearTurnTimers();
        if (this.raised) {
          this.raised = false;
          this.setSilence(TURN_DETECTION.silence_duration_ms);
        }
        const speech = this.userSpeech;
        this.userSpeech = null;
        const endMs = typeof event.audio_end_ms === "number" ? event.audio_end_ms : Number.POSITIVE_INFINITY;
        if (speech?.duringAssistant && endMs - speech.startMs < SHORT_INTERRUPTION_MS) {
          this.cancelNext = speech.itemId || itemId;
          this.dropped.add(this.cancelNext);
        }
        break;
      }
      case "response.created": {
        this.responses += 1;
        const response = event.response as { id?: unknown } | undefined;
        if (this.cancelNext !== null) {
          const item = this.cancelNext;
          this.cancelNext = null;
          this.hooks.send({ type: "response.cancel", response_id: response?.id });
          if (item) this.hooks.send({ type: "conversation.item.delete", item_id: item });
          this.hooks.send({ type: "response.create" });
        } else {
          this.pacer.stop();
          this.pacer = new CaptionPacer((text) => this.hooks.onCaption?.(text));
        }
        break;
      }
      case "response.done":
        this.usage = addUsage(this.usage, member(event.response, "usage"));
        break;
      case "response.output_audio_transcript.delta":
        if (typeof event.delta === "string") this.pacer.add(event.delta);
        break;
      case "response.output_audio_transcript.done":
        if (typeof event.transcript === "string") {
          this.pacer.final(event.transcript);
          this.addLine("Voice agent: ", event.transcript);
        }
        break;
      case "conversation.item.input_audio_transcription.completed":
        if (this.dropped.has(itemId)) break;
        if (typeof event.transcript === "string") this.addLine("Them: ", event.transcript);
        break;
      case "response.output_item.done":
        void this.functionCall(event.item);
        break;
    }
  }

  end(reason: string | null): void {
    if (this.ended) return;
    this.ended = true;
    if (this.quiet !== null) clearInterval(this.quiet);
    if (this.hangUp !== null) clearTimeout(this.hangUp);
    this.clearTurnTimers();
    this.pacer.freeze();
    this.hooks.onEnd(reason);
  }

  private addLine(prefix: string, words: string) {
    const trimmed = words.trim();
    if (!trimmed) return;
    const line = prefix + trimmed;
    this.lines.push(line);
    this.hooks.onLine?.(line);
  }

  private setSilence(ms: number) {
    this.hooks.send({
      type: "session.update",
      session: {
        type: "realtime",
        audio: { input: { turn_detection: { ...TURN_DETECTION, silence_duration_ms: ms } } },
      },
    });
  }

  private longTurnTimers() {
    this.clearTurnTimers();
    this.turnTimers = LONG_TURN_STEPS.map(([after, silence]) =>
      setTimeout(() => {
        this.raised = true;
        this.setSilence(silence);
      }, after),
    );
  }

  private clearTurnTimers() {
    for (const timer of this.turnTimers) clearTimeout(timer);
    this.turnTimers = [];
  }

  private async functionCall(raw: unknown) {
    if (typeof raw !== "object" || raw === null) return;
    const item = raw as { type?: unknown; name?: unknown; call_id?: unknown; arguments?: unknown };
    if (item.type !== "function_call" || typeof item.name !== "string" || typeof item.call_id !== "string") return;
    let args: Record<string, unknown> = {};
    try {
      const parsed: unknown = typeof item.arguments === "string" ? JSON.parse(item.arguments || "{}") : {};
      if (typeof parsed === "object" && parsed !== null) args = parsed as Record<string, unknown>;
    } catch {
      /* arguments that do not parse count as none */
    }
    let output: string;
    if (item.name === "end_call") {
      output = END_CALL_ANSWER;
      this.ending = true;
      this.hangUp = setTimeout(() => this.end(null), HANG_UP_MS);
    } else {
      try {
        output = await this.hooks.runTool(item.name, args);
      } catch {
        output = LOOKUP_FAILED;
      }
    }
    if (this.ended && item.name !== "end_call") return;
    this.toolEvents.push({
      role: "tool",
      tool_name: item.name,
      arguments: args,
      result: output,
      tool_call_id: item.call_id,
    });
    this.hooks.send({
      type: "conversation.item.create",
      item: { type: "function_call_output", call_id: item.call_id, output },
    });
    this.hooks.send({ type: "response.create" });
  }
}

/** A call is reported only when something happened in it. */
export const callWorthReporting = (call: Pick<VoiceCall, "lines" | "toolEvents" | "responses">) =>
  call.lines.length > 0 || call.toolEvents.length > 0 || call.responses > 0;

/** The chat goes on after the call when lines were sent, the card has a conversation, and it is its first report. */
export const reportContinues = (linesSent: boolean, hasConversation: boolean, firstReport: boolean) =>
  linesSent && hasConversation && firstReport;

export const METER_BARS = 7;
export const METER_FFT_SIZE = 64;

/** The meter's bars (0 to 1) from one frequency analysis: the bins split into equal runs, each averaged. */
export function meterBars(bins: ArrayLike<number>, bars = METER_BARS): number[] {
  const out: number[] = [];
  const run = Math.max(1, Math.floor(bins.length / bars));
  for (let bar = 0; bar < bars; bar++) {
    let sum = 0;
    let n = 0;
    for (let i = bar * run; i < Math.min(bins.length, (bar + 1) * run); i++, n++) sum += bins[i]!;
    out.push(n ? Math.min(1, sum / n / 255) : 0);
  }
  return out;
}
