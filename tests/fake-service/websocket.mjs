// A small WebSocket endpoint (RFC 6455, text frames) for the fake service, so the fake needs no
// packages of its own. Enough for the pages' realtime socket: handshake, masked client frames,
// text and close, pings answered.
import { createHash } from "node:crypto";

const GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

export function acceptWebSocket(req, socket, onOpen) {
  const key = req.headers["sec-websocket-key"];
  if (!key) {
    socket.end("HTTP/1.1 400 Bad Request\r\n\r\n");
    return;
  }
  const accept = createHash("sha1").update(key + GUID).digest("base64");
  socket.write(
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
  );
  const listeners = { message: [], close: [] };
  let buffer = Buffer.alloc(0);
  let closed = false;

  function frame(opcode, payload) {
    const len = payload.length;
    let header;
    if (len < 126) header = Buffer.from([0x80 | opcode, len]);
    else if (len < 65536) {
      header = Buffer.alloc(4);
      header[0] = 0x80 | opcode;
      header[1] = 126;
      header.writeUInt16BE(len, 2);
    } else {
      header = Buffer.alloc(10);
      header[0] = 0x80 | opcode;
      header[1] = 127;
      header.writeBigUInt64BE(BigInt(len), 2);
    }
    if (!closed) socket.write(Buffer.concat([header, payload]));
  }

  const conn = {
    url: req.url,
    headers: req.headers,
    send(data) {
      frame(0x1, Buffer.from(typeof data === "string" ? data : JSON.stringify(data)));
    },
    close(code = 1000) {
      if (closed) return;
      const payload = Buffer.alloc(2);
      payload.writeUInt16BE(code);
      frame(0x8, payload);
      closed = true;
      socket.end();
    },
    drop() {
      closed = true;
      socket.destroy();
    },
    on(event, fn) {
      listeners[event].push(fn);
    },
  };

  socket.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    while (buffer.length >= 2) {
      const opcode = buffer[0] & 0x0f;
      let len = buffer[1] & 0x7f;
      let offset = 2;
      if (len === 126) {
        if (buffer.length < 4) return;
        len = buffer.readUInt16BE(2);
        offset = 4;
      } else if (len === 127) {
        if (buffer.length < 10) return;
        len = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      const masked = (buffer[1] & 0x80) !== 0;
      const maskOffset = offset;
      if (masked) offset += 4;
      if (buffer.length < offset + len) return;
      const payload = Buffer.from(buffer.subarray(offset, offset + len));
      if (masked) for (let i = 0; i < len; i++) payload[i] ^= buffer[maskOffset + (i % 4)];
      buffer = buffer.subarray(offset + len);
      if (opcode === 0x1) for (const fn of listeners.message) fn(payload.toString("utf8"));
      else if (opcode === 0x9) frame(0xa, payload);
      else if (opcode === 0x8) conn.close();
    }
  });
  const onGone = () => {
    closed = true;
    for (const fn of listeners.close) fn();
    listeners.close = [];
  };
  socket.on("close", onGone);
  socket.on("error", onGone);
  onOpen(conn);
}
