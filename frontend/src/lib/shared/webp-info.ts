/** The size and alpha flag a WebP file's header gives, for the tests of shipped pictures. */

export interface WebpInfo {
  width: number;
  height: number;
  alpha: boolean;
}

/** Size and alpha flag from a WebP file's header (extended, lossless or plain lossy). */
export function webpInfo(bytes: Buffer): WebpInfo {
  if (bytes.toString("latin1", 0, 4) !== "RIFF" || bytes.toString("latin1", 8, 12) !== "WEBP")
    throw new Error("not a WebP file");
  const chunk = bytes.toString("latin1", 12, 16);
  if (chunk === "VP8X") {
    const flags = bytes[20]!;
    return { width: 1 + bytes.readUIntLE(24, 3), height: 1 + bytes.readUIntLE(27, 3), alpha: (flags & 0x10) !== 0 };
  }
  if (chunk === "VP8L") {
    const bits = bytes.readUInt32LE(21);
    return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >> 14) & 0x3fff), alpha: ((bits >> 28) & 1) === 1 };
  }
  if (chunk === "VP8 ")
    return { width: bytes.readUInt16LE(26) & 0x3fff, height: bytes.readUInt16LE(28) & 0x3fff, alpha: false };
  throw new Error(`unknown WebP chunk ${chunk}`);
}
