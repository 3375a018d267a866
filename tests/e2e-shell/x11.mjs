// The X server's own tools, for one display: windows of a process, real pointer and keyboard
// input (xdotool, through XTEST), and window screenshots (xwd) decoded to pixels and PNG files.
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

function run(display, command, args, { binary = false } = {}) {
  return new Promise((resolve, reject) => {
    execFile(
      command,
      args,
      { env: { ...process.env, DISPLAY: display }, encoding: binary ? "buffer" : "utf8", maxBuffer: 256 << 20 },
      (error, stdout, stderr) => {
        if (error) {
          error.message += stderr ? `: ${String(stderr).trim()}` : "";
          reject(error);
        } else resolve(stdout);
      },
    );
  });
}

// Lower and upper case of each letter bound by bindExtraKeysyms.
const EXTRA_KEYSYMS = [
  "adiaeresis Adiaeresis",
  "odiaeresis Odiaeresis",
  "udiaeresis Udiaeresis",
  "ssharp U1E9E",
  "eacute Eacute",
  "egrave Egrave",
  "agrave Agrave",
  "ccedilla Ccedilla",
  "ntilde Ntilde",
  "EuroSign",
];

export class X11 {
  constructor(display) {
    this.display = display;
  }

  run(command, args, options) {
    return run(this.display, command, args, options);
  }

  /** Top-level windows whose _NET_WM_PID is `pid` (mapped or not). */
  async windowsOf(pid) {
    let out = "";
    try {
      out = await this.run("xdotool", ["search", "--all", "--pid", String(pid), "--name", ""]);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
    const ids = out.split("\n").filter(Boolean).map(Number);
    const windows = [];
    for (const id of ids) {
      const info = await this.windowInfo(id).catch(() => undefined);
      if (info) windows.push(info);
    }
    return windows;
  }

  /** Name, geometry (absolute position of the client area) and map state of one window. */
  async windowInfo(id) {
    const out = await this.run("xwininfo", ["-id", String(id)]);
    const field = (label) => {
      const match = out.match(new RegExp(`${label}:\\s+(-?\\d+)`));
      return match ? Number(match[1]) : undefined;
    };
    const name = out.match(/xwininfo: Window id: \S+ (?:"(.*)"|\(has no name\))/)?.[1] ?? "";
    return {
      id,
      name,
      x: field("Absolute upper-left X"),
      y: field("Absolute upper-left Y"),
      width: field("Width"),
      height: field("Height"),
      mapped: /Map State: IsViewable/.test(out),
    };
  }

  /** A screenshot of one window as the X server shows it. */
  async screenshot(id) {
    return decodeXwd(await this.run("xwd", ["-silent", "-id", String(id)], { binary: true }));
  }

  /**
   * What the screen shows over a window's area (a window's own screenshot reads what the window
   * drew, which a window above it, or a fault in the way, may keep off the screen).
   */
  async screenOver(window) {
    const screen = decodeXwd(await this.run("xwd", ["-silent", "-root"], { binary: true }));
    const x0 = Math.max(0, window.x), y0 = Math.max(0, window.y);
    const width = Math.max(0, Math.min(screen.width, window.x + window.width) - x0);
    const height = Math.max(0, Math.min(screen.height, window.y + window.height) - y0);
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; y++) {
      const from = ((y0 + y) * screen.width + x0) * 3;
      rgb.set(screen.rgb.subarray(from, from + width * 3), y * width * 3);
    }
    return { width, height, rgb };
  }

  /** Moves the pointer to (x, y) of the window. */
  async move(id, x, y) {
    await this.run("xdotool", ["mousemove", "--window", String(id), String(Math.round(x)), String(Math.round(y))]);
  }

  /** Clicks the left button where the pointer is. */
  async clickHere() {
    await this.run("xdotool", ["click", "1"]);
  }

  /** Moves the pointer to (x, y) of the window and clicks the left button. */
  async click(id, x, y) {
    await this.run("xdotool", ["mousemove", "--window", String(id), String(Math.round(x)), String(Math.round(y)), "click", "1"]);
  }

  /**
   * Puts letters that the server's default keymap lacks (umlauts, accents, ß, €) on its free key
   * codes, once, before any client starts. xdotool types a character outside the keymap by binding
   * a spare key code just before the press, and a client that reads the new mapping late (GDK
   * does, now and then) takes the press for an unknown key and drops it.
   */
  async bindExtraKeysyms() {
    const table = await this.run("xmodmap", ["-pke"]);
    const free = [...table.matchAll(/^keycode\s+(\d+) =\s*$/gm)].map((m) => Number(m[1])).filter((code) => code > 8);
    const pairs = EXTRA_KEYSYMS.slice(0, free.length);
    if (pairs.length < EXTRA_KEYSYMS.length) throw new Error(`the X server has only ${free.length} free key codes`);
    const expressions = pairs.flatMap((syms, i) => ["-e", `keycode ${free[free.length - 1 - i]} = ${syms}`]);
    await this.run("xmodmap", expressions);
  }

  /** Types text as key presses into the focused window. */
  async type(text, { delayMs = 8 } = {}) {
    await this.run("xdotool", ["type", "--delay", String(delayMs), "--", text]);
  }

  /** Presses a key combination such as "ctrl+a" or "Return". */
  async key(combo) {
    await this.run("xdotool", ["key", "--", combo]);
  }

  async activate(id) {
    await this.run("xdotool", ["windowactivate", "--sync", String(id)]).catch(() =>
      this.run("xdotool", ["windowfocus", "--sync", String(id)]),
    );
  }
}

/**
 * Decodes xwd's ZPixmap output of a TrueColor window (24 or 32 bits per pixel) into
 * { width, height, rgb: Uint8Array (3 bytes a pixel) }.
 */
export function decodeXwd(data) {
  const u32 = (i) => data.readUInt32BE(i * 4);
  const headerSize = u32(0);
  const format = u32(2);
  const width = u32(4);
  const height = u32(5);
  const byteOrder = u32(7);
  const bitsPerPixel = u32(11);
  const bytesPerLine = u32(12);
  const masks = [u32(13 + 1), u32(13 + 2), u32(13 + 3)];
  const colours = u32(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) {
    throw new Error(`xwd: unsupported image (format ${format}, ${bitsPerPixel} bits per pixel)`);
  }
  const start = headerSize + colours * 12;
  const shifts = masks.map((mask) => (mask ? 31 - Math.clz32(mask & -mask) : 0));
  const rgb = new Uint8Array(width * height * 3);
  const step = bitsPerPixel / 8;
  for (let y = 0; y < height; y++) {
    const row = start + y * bytesPerLine;
    for (let x = 0; x < width; x++) {
      const at = row + x * step;
      let pixel;
      if (step === 4) pixel = byteOrder === 0 ? data.readUInt32LE(at) : data.readUInt32BE(at);
      else pixel = byteOrder === 0 ? data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) : (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
      const out = (y * width + x) * 3;
      for (let c = 0; c < 3; c++) rgb[out + c] = ((pixel & masks[c]) >>> shifts[c]) & 0xff;
    }
  }
  return { width, height, rgb };
}

/** Distinct colours on a grid of every `step`-th pixel: one or two while nothing is drawn. */
export function distinctColours(image, step = 3) {
  const seen = new Set();
  for (let y = 0; y < image.height; y += step) {
    for (let x = 0; x < image.width; x += step) {
      const i = (y * image.width + x) * 3;
      seen.add((image.rgb[i] << 16) | (image.rgb[i + 1] << 8) | image.rgb[i + 2]);
    }
  }
  return seen.size;
}

/** Whether two screenshots of one window differ in any pixel. */
export function sameImage(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.rgb), Buffer.from(b.rgb)) === 0;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

/** The screenshot as a PNG file (8-bit RGB), for a person to look at. */
export function writePng(image, file) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(image.width, 0);
  header.writeUInt32BE(image.height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const raw = Buffer.alloc((image.width * 3 + 1) * image.height);
  for (let y = 0; y < image.height; y++) {
    raw[y * (image.width * 3 + 1)] = 0; // no filter
    Buffer.from(image.rgb.buffer, image.rgb.byteOffset + y * image.width * 3, image.width * 3).copy(raw, y * (image.width * 3 + 1) + 1);
  }
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  writeFileSync(file, png);
}
