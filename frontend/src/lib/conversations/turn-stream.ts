/**
 * The turn stream: one POST whose answer is the assistant's reply as server-sent events. Events
 * are separated by a blank line; the "data:" lines of an event, without that prefix and leading
 * blanks, joined by newlines, are one JSON object. The stream has no terminator: it ends when the
 * service closes it, and whatever is left then is read as a last event.
 */
import { apiFetch, ApiError } from "../core/api";

export const DEFAULT_TURN_ENDPOINT = "/api/pelloch/chat";
export const NO_STREAM = "Pelloch response did not include a stream.";
export const UNREADABLE_STREAM = "Pelloch's reply could not be read.";
/** One event may be a whole snapshot of a long reply, but never grows the buffer without end. */
export const MAX_EVENT_CHARS = 16 * 1024 * 1024;

export type TurnEvent = Record<string, unknown>;

// The longest separator is "\r\n\r\n": a new chunk can complete one that began up to 3 chars back.
const SEPARATOR_OVERLAP = 3;

/** Splits decoded stream text into events; chunks may end anywhere, even inside a character. */
export class TurnStreamReader {
  private buffer = "";
  private scanFrom = 0;
  private readonly decoder = new TextDecoder("utf-8");
  private readonly separator = /\r?\n\r?\n/g;

  /**
   * `onMalformed`, when given, hears of each event whose data is not JSON (with the parse error)
   * or not an object (with null) instead of the warning; what it throws ends the read.
   */
  constructor(
    private readonly onEvent: (event: TurnEvent) => void,
    private readonly onMalformed?: (text: string, error: unknown) => void,
    /** Each "data:" line is an event of its own (a record's event stream), not one part of it. */
    private readonly linesApart = false,
  ) {}

  push(chunk: Uint8Array | string): void {
    this.buffer += typeof chunk === "string" ? chunk : this.decoder.decode(chunk, { stream: true });
    this.drain();
  }

  /** The body ended: the remainder, even without a closing blank line, is the last event. */
  end(): void {
    this.buffer += this.decoder.decode();
    this.drain();
    const rest = this.buffer;
    this.buffer = "";
    this.scanFrom = 0;
    this.emit(rest);
  }

  private drain(): void {
    for (;;) {
      this.separator.lastIndex = this.scanFrom;
      const match = this.separator.exec(this.buffer);
      if (!match) break;
      const block = this.buffer.slice(0, match.index);
      this.buffer = this.buffer.slice(match.index + match[0].length);
      this.scanFrom = 0;
      this.emit(block);
    }
    if (this.buffer.length > MAX_EVENT_CHARS) throw new Error(UNREADABLE_STREAM);
    this.scanFrom = Math.max(0, this.buffer.length - SEPARATOR_OVERLAP);
  }

  private emit(block: string): void {
    const data: string[] = [];
    for (const line of block.split(/\r?\n/)) {
      if (line.startsWith("data:")) data.push(line.slice(5).replace(/^[ \t]+/, ""));
    }
    if (this.linesApart) for (const line of data) this.parse(line);
    else this.parse(data.join("\n"));
  }

  private parse(text: string): void {
    if (!text.trim()) return;
    let event: unknown;
    try {
      event = JSON.parse(text);
    } catch (error) {
      if (this.onMalformed) this.onMalformed(text, error);
      else console.warn("[PellochStream] Skipped an event that is not JSON:", text.slice(0, 200));
      return;
    }
    if (!event || typeof event !== "object" || Array.isArray(event)) {
      if (this.onMalformed) this.onMalformed(text, null);
      else console.warn("[PellochStream] Skipped an event that is not an object:", text.slice(0, 200));
      return;
    }
    this.onEvent(event as TurnEvent);
  }
}

export interface StreamTurnOptions {
  /** Another feature's turn endpoint; the default is the assistant's chat. */
  endpoint?: string;
  signal?: AbortSignal;
  /** Whether a lasting 401 runs the signed-out handlers (default true). */
  redirectOn401?: boolean;
  onEvent: (event: TurnEvent) => void;
}

/**
 * Posts a turn and calls back once per event, in order, until the body ends. A non-2xx answer
 * fails with its body text (as an `ApiError`), an answer without a body with `NO_STREAM`.
 */
export async function streamTurn(body: Record<string, unknown>, options: StreamTurnOptions): Promise<void> {
  const { endpoint = DEFAULT_TURN_ENDPOINT, signal, redirectOn401 = true, onEvent } = options;
  const response = await apiFetch(endpoint, {
    method: "POST",
    json: { ...body, stream: true },
    headers: { Accept: "text/event-stream" },
    signal,
    redirectOn401,
  });
  if (!response.ok) {
    let text = "";
    try {
      text = await response.text();
    } catch {
      /* the status alone is left */
    }
    throw new ApiError(response.status, text);
  }
  if (!response.body) throw new Error(NO_STREAM);
  // Once the caller has aborted, events still queued in the current chunk are not delivered.
  const reader = new TurnStreamReader((event) => {
    if (!signal?.aborted) onEvent(event);
  });
  await pumpStream(response.body, reader);
}

/** Feeds a response body to `reader` until it ends; a failed read cancels the body and throws. */
export async function pumpStream(body: ReadableStream<Uint8Array>, reader: TurnStreamReader): Promise<void> {
  const source = body.getReader();
  try {
    for (;;) {
      const { done, value } = await source.read();
      if (done) break;
      reader.push(value);
    }
    reader.end();
  } catch (error) {
    void source.cancel().catch(() => {});
    throw error;
  }
}
