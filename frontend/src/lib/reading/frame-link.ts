/**
 * The reader page's end of the frame messages (see frame-protocol.ts): it waits for `ready`
 * from its own frame's window, hands that document a private port, and from then on sends and
 * hears only through the port. Messages from any other window are never looked at, and once the
 * frame has moved to another document the port is closed, so nothing more reaches it.
 */
import { frameMessage, fromPage, type FrameMessage, type PageMessage } from "./frame-protocol";

export interface FrameLink {
  /** Sends now if connected, else once the frame connects (the latest of each kind). */
  send(message: PageMessage): void;
  close(): void;
}

export function linkFrame(frame: HTMLIFrameElement, onMessage: (message: FrameMessage) => void): FrameLink {
  const view = frame.ownerDocument.defaultView ?? window;
  let port: MessagePort | null = null;
  let connected = false;
  let loads = 0;
  const waiting = new Map<string, PageMessage>();

  const onWindowMessage = (event: MessageEvent) => {
    if (connected || event.source === null || event.source !== frame.contentWindow) return;
    if (frameMessage(event.data)?.type !== "ready") return;
    const channel = new MessageChannel();
    port = channel.port1;
    connected = true;
    port.onmessage = (e) => {
      const message = frameMessage(e.data);
      if (message) onMessage(message);
    };
    // The opaque origin of a sandboxed frame has no name to address: the port is the target.
    frame.contentWindow.postMessage(fromPage({ type: "connect" }), "*", [channel.port2]);
    for (const message of waiting.values()) port.postMessage(fromPage(message));
    waiting.clear();
  };

  const onLoad = () => {
    loads += 1;
    // A second load is another document in the frame: it gets nothing of the reader's.
    if (loads > 1) close();
  };

  function close() {
    view.removeEventListener("message", onWindowMessage);
    frame.removeEventListener("load", onLoad);
    port?.close();
    port = null;
    connected = true;
    waiting.clear();
  }

  view.addEventListener("message", onWindowMessage);
  frame.addEventListener("load", onLoad);
  return {
    send(message) {
      if (port) port.postMessage(fromPage(message));
      else if (!connected) waiting.set(message.type, message);
    },
    close,
  };
}
