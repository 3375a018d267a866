/**
 * Dictation into a composer. Recording comes first: the microphone is recorded (at most two
 * minutes) and the recording transcribed by the service. When the service says the voice budget
 * is spent (for the rest of the page's life) or recording is impossible, the browser's own speech
 * recognition takes over. Each result replaces the text with the text from before the start, a
 * blank and the result.
 */
import { apiFetch } from "../../../lib/core/api";

export const MAX_RECORDING_MS = 120_000;
export const MIN_RECORDING_BYTES = 1_000;
const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];

export const DICTATION_TEXTS = {
  quotaSwitched: "Voice quota reached - switched to your browser's dictation. Tap the mic and say that again.",
  onBreak: "Voice is taking a break - type instead.",
  transcribeFailed: "Couldn't transcribe that - try again, or type instead.",
  recordingFailed: "Recording failed - try again, or type instead.",
  noMicrophone: "No microphone was found - type your message instead.",
  blocked: "Microphone access is blocked - allow the mic for this site, then tap the button again.",
  startFailed: "Couldn't start the microphone - try again, or type instead.",
  listeningPlaceholder: "Listening - speak, then tap stop",
  listening: "Listening…",
  transcribing: "Transcribing…",
} as const;

export interface DictationState {
  supported: boolean;
  listening: boolean;
  transcribing: boolean;
  error: string | null;
}

interface RecognitionResultList {
  length: number;
  [index: number]: { 0: { transcript: string } };
}

export interface SpeechRecognitionLike {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  maxAlternatives: number;
  onresult: ((event: { results: RecognitionResultList }) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

export interface DictationDeps {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  MediaRecorder?: typeof MediaRecorder;
  SpeechRecognition?: new () => SpeechRecognitionLike;
  /** Sends a recording for transcription; answers the service's response. */
  transcribe(file: File): Promise<Response>;
  language(): string;
}

/** The browser's microphone and speech recognition, recordings transcribed at `endpoint`. */
export function browserDictationDeps(endpoint = "/api/transcription/transcribe"): DictationDeps {
  const w = window as unknown as {
    SpeechRecognition?: new () => SpeechRecognitionLike;
    webkitSpeechRecognition?: new () => SpeechRecognitionLike;
  };
  const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  return {
    getUserMedia: media?.getUserMedia ? (c) => media.getUserMedia(c) : undefined,
    MediaRecorder: typeof MediaRecorder !== "undefined" ? MediaRecorder : undefined,
    SpeechRecognition: w.SpeechRecognition ?? w.webkitSpeechRecognition,
    transcribe: (file) => {
      const form = new FormData();
      form.append("file", file, file.name);
      return apiFetch(endpoint, { method: "POST", body: form });
    },
    language: () => (typeof navigator !== "undefined" && navigator.language) || "en-US",
  };
}

/** The recording's file extension for the service. */
export function recordingExtension(type: string): string {
  if (type.includes("mp4")) return "m4a";
  if (type.includes("ogg")) return "ogg";
  return "webm";
}

/** Set for the rest of the page's life once the service says the voice budget is spent. */
let budgetSpent = false;

/** Forgets the spent budget (tests only: a page starts with it unset). */
export function resetVoiceBudget(): void {
  budgetSpent = false;
}

export class Dictation {
  private stateNow: DictationState;
  private base = "";
  private recorder: MediaRecorder | null = null;
  private stream: MediaStream | null = null;
  private recognition: SpeechRecognitionLike | null = null;
  private stopTimer: ReturnType<typeof setTimeout> | null = null;
  /** Bumped by cancel(): a late result of an older session is dropped. */
  private session = 0;

  constructor(
    private readonly deps: DictationDeps,
    private readonly setText: (text: string) => void,
    private readonly onState: (state: DictationState) => void,
  ) {
    this.stateNow = {
      supported: this.canRecord() || !!deps.SpeechRecognition,
      listening: false,
      transcribing: false,
      error: null,
    };
  }

  get state(): DictationState {
    return this.stateNow;
  }

  private canRecord(): boolean {
    return !!this.deps.getUserMedia && !!this.deps.MediaRecorder;
  }

  private update(change: Partial<DictationState>): void {
    this.stateNow = { ...this.stateNow, ...change };
    this.onState(this.stateNow);
  }

  private apply(result: string): void {
    this.setText(this.base ? `${this.base} ${result}` : result);
  }

  /** Starts listening with the text now in the field as the part to keep. */
  async start(currentText: string): Promise<void> {
    if (this.stateNow.listening || this.stateNow.transcribing) return;
    this.base = currentText.trim();
    this.update({ error: null });
    if (!budgetSpent && this.canRecord()) return this.record();
    if (this.deps.SpeechRecognition) return this.recognise();
    this.update({ error: DICTATION_TEXTS.onBreak });
  }

  /** Stops listening; a recording then goes to transcription. */
  stop(): void {
    this.clearTimer();
    if (this.recorder && this.recorder.state !== "inactive") this.recorder.stop();
    this.recognition?.stop();
  }

  /** Stops and drops whatever is still on its way. */
  cancel(): void {
    this.session += 1;
    this.clearTimer();
    const recorder = this.recorder;
    this.recorder = null;
    if (recorder && recorder.state !== "inactive") recorder.stop();
    this.releaseStream();
    this.recognition?.stop();
    this.recognition = null;
    this.update({ listening: false, transcribing: false });
  }

  private clearTimer(): void {
    if (this.stopTimer !== null) clearTimeout(this.stopTimer);
    this.stopTimer = null;
  }

  private releaseStream(): void {
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
  }

  private async record(): Promise<void> {
    const Recorder = this.deps.MediaRecorder!;
    const session = this.session;
    let stream: MediaStream;
    try {
      stream = await this.deps.getUserMedia!({ audio: true });
    } catch (error) {
      const name = (error as { name?: string })?.name;
      if (name === "NotFoundError" || name === "OverconstrainedError") {
        this.update({ supported: !!this.deps.SpeechRecognition, error: DICTATION_TEXTS.noMicrophone });
      } else if (name === "NotAllowedError" || name === "SecurityError") {
        this.update({ error: DICTATION_TEXTS.blocked });
      } else {
        this.update({ error: DICTATION_TEXTS.startFailed });
      }
      return;
    }
    if (session !== this.session) {
      for (const track of stream.getTracks()) track.stop();
      return;
    }
    this.stream = stream;
    const type = RECORDING_TYPES.find((t) => Recorder.isTypeSupported?.(t));
    let recorder: MediaRecorder;
    try {
      recorder = type ? new Recorder(stream, { mimeType: type }) : new Recorder(stream);
    } catch {
      this.releaseStream();
      this.update({ error: DICTATION_TEXTS.recordingFailed });
      return;
    }
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) chunks.push(event.data);
    };
    recorder.onerror = () => {
      this.clearTimer();
      this.releaseStream();
      this.recorder = null;
      this.update({ listening: false, error: DICTATION_TEXTS.recordingFailed });
    };
    recorder.onstop = () => {
      this.releaseStream();
      if (this.recorder !== recorder || session !== this.session) return;
      this.recorder = null;
      this.update({ listening: false });
      const blob = new Blob(chunks, { type: recorder.mimeType || type || "audio/webm" });
      void this.transcribe(blob, session);
    };
    this.recorder = recorder;
    recorder.start();
    this.update({ listening: true });
    this.stopTimer = setTimeout(() => this.stop(), MAX_RECORDING_MS);
  }

  private async transcribe(blob: Blob, session: number): Promise<void> {
    if (blob.size < MIN_RECORDING_BYTES) return;
    this.update({ transcribing: true });
    const file = new File([blob], `dictation.${recordingExtension(blob.type)}`, { type: blob.type });
    try {
      const response = await this.deps.transcribe(file);
      if (session !== this.session) return;
      if (response.status === 429) {
        const detail = ((await response.json().catch(() => ({}))) as { detail?: { code?: string; message?: string } })
          .detail;
        if (detail && typeof detail === "object" && detail.code === "voice_budget_exceeded") {
          budgetSpent = true;
          const error = this.deps.SpeechRecognition
            ? DICTATION_TEXTS.quotaSwitched
            : detail.message || DICTATION_TEXTS.onBreak;
          this.update({ transcribing: false, error });
          return;
        }
      }
      if (!response.ok) throw new Error(`transcription failed (${response.status})`);
      const text = ((await response.json()) as { text?: unknown }).text;
      this.update({ transcribing: false });
      if (typeof text === "string" && text.trim()) this.apply(text.trim());
    } catch {
      if (session !== this.session) return;
      this.update({ transcribing: false, error: DICTATION_TEXTS.transcribeFailed });
    }
  }

  private recognise(): void {
    const recognition = new this.deps.SpeechRecognition!();
    const session = this.session;
    recognition.lang = this.deps.language() || "en-US";
    recognition.continuous = true;
    recognition.interimResults = true;
    recognition.maxAlternatives = 1;
    recognition.onresult = (event) => {
      if (session !== this.session) return;
      const parts: string[] = [];
      for (let i = 0; i < event.results.length; i++) parts.push(event.results[i]![0].transcript);
      const said = parts.join("").trim();
      if (said) this.apply(said);
    };
    recognition.onerror = (event) => {
      if (event.error === "not-allowed" || event.error === "service-not-allowed") {
        this.update({ supported: this.canRecord() && !budgetSpent, listening: false, error: DICTATION_TEXTS.blocked });
      }
    };
    recognition.onend = () => {
      if (this.recognition === recognition) this.recognition = null;
      this.update({ listening: false });
    };
    this.recognition = recognition;
    try {
      recognition.start();
      this.update({ listening: true });
    } catch {
      this.recognition = null;
      this.update({ error: DICTATION_TEXTS.startFailed });
    }
  }
}
