// A stand-in for the browser's microphone and WebRTC peer connection, for calls over the voice
// client against the fake service's stand-in voice endpoint.
import type { BrowserContext, Page } from "playwright-core";

/**
 * Gives every page of the context the stand-in: the data channel opens once the answer is set,
 * what the page sends is kept in __sent, voice-call events in __calls, and `emitVoice` plays an
 * event from the voice service.
 */
export async function installVoicePeer(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>;
    const sent: unknown[] = [];
    const calls: unknown[] = [];
    w.__sent = sent;
    w.__calls = calls;
    w.__micStopped = 0;
    window.addEventListener("pelloch:voice-call", (e) => calls.push((e as CustomEvent).detail));
    Object.defineProperty(navigator, "mediaDevices", {
      value: {
        getUserMedia: async () => ({
          getTracks: () => [{ stop: () => void (w.__micStopped = (w.__micStopped as number) + 1) }],
        }),
      },
      configurable: true,
    });
    class Channel {
      readyState = "connecting";
      onopen: (() => void) | null = null;
      onmessage: ((e: { data: string }) => void) | null = null;
      onclose: (() => void) | null = null;
      onerror: (() => void) | null = null;
      constructor(readonly label: string) {}
      send(text: string) {
        sent.push(JSON.parse(text));
      }
      close() {
        if (this.readyState === "closed") return;
        this.readyState = "closed";
        this.onclose?.();
      }
    }
    class Peer {
      connectionState = "new";
      channel: Channel | null = null;
      onconnectionstatechange: (() => void) | null = null;
      ontrack: ((e: { streams: MediaStream[]; track: MediaStreamTrack }) => void) | null = null;
      addTrack() {}
      createDataChannel(label: string) {
        this.channel = new Channel(label);
        w.__channel = this.channel;
        return this.channel;
      }
      async createOffer() {
        return { type: "offer", sdp: "v=0 stand-in offer" };
      }
      async setLocalDescription() {}
      async setRemoteDescription(answer: { sdp: string }) {
        w.__answer = answer.sdp;
        setTimeout(() => {
          this.connectionState = "connected";
          this.onconnectionstatechange?.();
          const tone = new AudioContext();
          const out = tone.createMediaStreamDestination();
          tone.createOscillator().connect(out);
          this.ontrack?.({ streams: [out.stream], track: out.stream.getAudioTracks()[0]! });
          this.channel!.readyState = "open";
          this.channel!.onopen?.();
        }, 0);
      }
      close() {
        this.connectionState = "closed";
      }
    }
    w.RTCPeerConnection = Peer;
    w.__emit = (event: unknown) => (w.__channel as Channel).onmessage?.({ data: JSON.stringify(event) });
  });
}

export const emitVoice = (page: Page, ...events: Record<string, unknown>[]) =>
  page.evaluate((list) => {
    for (const e of list) (window as unknown as { __emit: (e: unknown) => void }).__emit(e);
  }, events);

export const sentVoice = (page: Page) =>
  page.evaluate(() => (window as unknown as { __sent: Record<string, unknown>[] }).__sent);
