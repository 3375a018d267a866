/**
 * A voice call over WebRTC: the microphone, a peer connection with the "oai-events" data channel,
 * the offer posted to the voice service, and the call's logic fed from the channel. Where the
 * page has no WebRTC (the desktop shell's web view) the call cannot start, and says so.
 */
import { apiJson } from "../core/api";
import { apiPath } from "../core/api-path";
import { serviceUrl } from "../core/links";
import { isRecord } from "../shared/json-record";
import { VoiceCall, callWorthReporting } from "./voice-call";

export const START_FAILED = "Could not start the voice session";
const LOST = "The voice connection was lost.";
const DROPPED = "The voice connection dropped.";
const LOSS_GRACE_MS = 5_000;

export const voiceSupported = () =>
  typeof RTCPeerConnection === "function" && typeof navigator.mediaDevices?.getUserMedia === "function";

export interface VoiceSessionHandlers {
  onLive(): void;
  onCaption(text: string): void;
  onLine(line: string): void;
  /** The assistant's audio arrived: it plays through the card's audio element and feeds its meter. */
  onRemoteStream?(stream: MediaStream): void;
  /** The call ended: null for an ordinary end, else the failure's text. */
  onEnd(reason: string | null, call: VoiceCall | null): void;
}

export interface RunningCall {
  end(): void;
}

const sessionPath = (id: string) => apiPath`/api/pelloch/voice-sessions/${id}`;

/** Where a call other than the assistant's own gets its token and runs its tools (the onboarding call). */
export interface VoiceCallSource {
  token(): Promise<unknown>;
  runTool(name: string, args: unknown): Promise<string>;
}

export async function startVoiceCall(
  sessionId: string,
  handlers: VoiceSessionHandlers,
  source?: VoiceCallSource,
): Promise<RunningCall> {
  if (!voiceSupported()) throw new Error(START_FAILED);
  const token = source
    ? await source.token()
    : await apiJson<unknown>(`${sessionPath(sessionId)}/token`, { method: "POST", json: {} });
  const record = isRecord(token) ? token : {};
  const url = serviceUrl(record.webrtc_url);
  const secret = typeof record.client_secret === "string" ? record.client_secret : "";
  if (!url || !secret) throw new Error(START_FAILED);

  const media = await navigator.mediaDevices.getUserMedia({
    audio: {
      echoCancellation: true,
      noiseSuppression: true,
      autoGainControl: true,
      voiceIsolation: true,
    } as MediaTrackConstraints,
  });
  const peer = new RTCPeerConnection({ iceServers: [{ urls: "stun:stun.l.google.com:19302" }] });
  for (const track of media.getTracks()) peer.addTrack(track, media);
  const channel = peer.createDataChannel("oai-events");
  let lossTimer: ReturnType<typeof setTimeout> | null = null;
  let finished = false;
  const call: VoiceCall = new VoiceCall({
    send: (event) => {
      if (channel.readyState === "open") channel.send(JSON.stringify(event));
    },
    onCaption: handlers.onCaption,
    onLine: handlers.onLine,
    onEnd: (reason) => teardown(reason),
    runTool: async (name, args) => {
      if (source) return source.runTool(name, args);
      const answer = await apiJson<unknown>("/api/pelloch/voice-tools", {
        method: "POST",
        json: { name, arguments: args, voice_session_id: sessionId },
      });
      const output = isRecord(answer) ? answer.output : undefined;
      return typeof output === "string" ? output : JSON.stringify(output ?? null);
    },
  });
  function teardown(reason: string | null) {
    if (finished) return;
    finished = true;
    if (lossTimer !== null) clearTimeout(lossTimer);
    for (const track of media.getTracks()) track.stop();
    channel.close();
    peer.close();
    handlers.onEnd(reason, call);
  }
  channel.onopen = () => {
    handlers.onLive();
    call.open();
  };
  channel.onmessage = (event: MessageEvent) => call.receive(event.data);
  peer.ontrack = (event: RTCTrackEvent) =>
    handlers.onRemoteStream?.(event.streams[0] ?? new MediaStream([event.track]));
  channel.onerror = () => call.end(DROPPED);
  channel.onclose = () => call.end(null);
  peer.onconnectionstatechange = () => {
    const state = peer.connectionState;
    if (state === "connected" && lossTimer !== null) {
      clearTimeout(lossTimer);
      lossTimer = null;
    } else if (state === "disconnected" && lossTimer === null) {
      lossTimer = setTimeout(() => call.end(LOST), LOSS_GRACE_MS);
    } else if (state === "failed") call.end(LOST);
    else if (state === "closed") call.end(null);
  };

  try {
    const offer = await peer.createOffer();
    await peer.setLocalDescription(offer);
    const model = typeof record.model === "string" ? record.model : "";
    const answer = await fetch(`${url}?model=${encodeURIComponent(model)}`, {
      method: "POST",
      body: offer.sdp,
      headers: { Authorization: `Bearer ${secret}`, "Content-Type": "application/sdp" },
    });
    const body = await answer.text();
    if (!answer.ok) {
      const detail = body.replace(/\s+/g, " ").trim().slice(0, 200);
      throw new Error(`Voice connection failed (${answer.status})${detail ? ` - ${detail}` : ""}`);
    }
    await peer.setRemoteDescription({ type: "answer", sdp: body });
  } catch (failure) {
    finished = true;
    for (const track of media.getTracks()) track.stop();
    peer.close();
    throw failure;
  }
  return { end: () => call.end(null) };
}

/**
 * Sends what the call said and did, once, and only when something happened. It goes out with
 * `keepalive`, so a page being left still delivers it.
 */
export function reportVoiceCall(sessionId: string, call: VoiceCall, conversationId: string | null): void {
  if (!callWorthReporting(call)) return;
  void apiJson(`${sessionPath(sessionId)}/end`, {
    method: "POST",
    keepalive: true,
    json: {
      transcript: call.lines.join("\n"),
      conversation_id: conversationId,
      tool_events: call.toolEvents,
      usage: call.usage,
    },
  }).catch(() => undefined);
}
