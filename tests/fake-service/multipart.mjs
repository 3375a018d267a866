// Reads multipart/form-data request bodies (RFC 7578) for the fake service: the bytes of each part
// stay bytes, so a test sees the file it uploaded exactly, and text fields are decoded as UTF-8.

/**
 * The parts of a multipart/form-data body, in order, or undefined when the content type is not
 * multipart/form-data or names no boundary. Each part: `name`, `filename` (when a file), `type`
 * (its Content-Type, when given), `data` (a Buffer) and `text` (the data as UTF-8).
 */
export function parseMultipart(contentType, raw) {
  if (!contentType || !/^multipart\/form-data\b/i.test(contentType)) return undefined;
  const match = /;\s*boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType);
  const boundary = match?.[1] ?? match?.[2]?.trim();
  if (!boundary) return undefined;
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let at = raw.indexOf(delimiter);
  while (at !== -1) {
    let start = at + delimiter.length;
    // "--" after a delimiter closes the body.
    if (raw[start] === 0x2d && raw[start + 1] === 0x2d) break;
    if (raw[start] === 0x0d && raw[start + 1] === 0x0a) start += 2;
    const next = raw.indexOf(delimiter, start);
    if (next === -1) break;
    // The part's own bytes end before the CRLF that precedes the next delimiter.
    const end = raw[next - 2] === 0x0d && raw[next - 1] === 0x0a ? next - 2 : next;
    const headerEnd = raw.indexOf("\r\n\r\n", start);
    if (headerEnd !== -1 && headerEnd < end) {
      const headers = {};
      for (const line of raw.subarray(start, headerEnd).toString("utf8").split("\r\n")) {
        const colon = line.indexOf(":");
        if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
      }
      const disposition = headers["content-disposition"] ?? "";
      const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
      const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
      const data = Buffer.from(raw.subarray(headerEnd + 4, end));
      if (name !== undefined) {
        parts.push({
          name,
          ...(filename !== undefined ? { filename } : {}),
          ...(headers["content-type"] ? { type: headers["content-type"] } : {}),
          data,
          text: data.toString("utf8"),
        });
      }
    }
    at = next;
  }
  return parts;
}

/** The text of the first field called `name`, or undefined. */
export function formField(parts, name) {
  return parts?.find((p) => p.name === name && p.filename === undefined)?.text;
}

/** Every file part called `name`. */
export function formFiles(parts, name) {
  return (parts ?? []).filter((p) => p.name === name && p.filename !== undefined);
}
