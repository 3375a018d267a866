// The assistant's workspace files for the fake service: files kept per owner (the signed-in
// user's own workspace is owner null), read by path, with a preview and a download for the
// files that are not shown as text. Removing a file makes later reads answer 404, as the
// service does once a file changed or went away.
//
//   const files = installWorkspaceFiles(fake);
//   files.put({ path: "notes/plan.md", content: "# Plan" });
//   files.put({ path: "pics/tide.png", bytes: png, mime_type: "image/png" });   // download + preview
//   files.put({ path: "x.bin", bytes, download_url: "https://elsewhere.test/x" });  // a foreign URL
//   files.failDownload("pics/tide.png");   // the download answers 500; the preview still works
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const key = (owner, path) => `${owner ?? ""}\n${path}`;

export function installWorkspaceFiles(fake) {
  const files = new Map();
  const failingDownloads = new Set();

  const downloadUrl = (path, owner) => {
    const q = new URLSearchParams({ path });
    if (owner) q.set("owner", owner);
    return `/api/pelloch/workspace/download?${q}`;
  };

  const model = {
    put({ path, owner = null, content = "", bytes = null, mime_type, download_url }) {
      const binary = bytes !== null;
      files.set(key(owner, path), {
        record: {
          path,
          content: binary ? "" : content,
          mime_type: mime_type ?? (binary ? "application/octet-stream" : "text/plain"),
          size_bytes: binary ? bytes.length : Buffer.byteLength(content),
          download_url: download_url !== undefined ? download_url : binary ? downloadUrl(path, owner) : null,
        },
        bytes,
      });
    },
    remove(path, owner = null) {
      files.delete(key(owner, path));
    },
    failDownload(path, owner = null) {
      failingDownloads.add(key(owner, path));
    },
  };

  const find = (req) => files.get(key(req.query.owner ?? null, req.query.path ?? ""));
  const missing = { status: 404, json: { detail: "File not found" } };

  fake.on("GET", "/api/pelloch/workspace/file", (req) => {
    const file = find(req);
    return file ? { json: file.record } : missing;
  });
  fake.on("GET", "/api/pelloch/workspace/preview", (req) => {
    const file = find(req);
    if (!file?.bytes) return missing;
    return { headers: { "Content-Type": file.record.mime_type }, body: file.bytes };
  });
  fake.on("GET", "/api/pelloch/workspace/download", (req) => {
    const file = find(req);
    if (!file) return missing;
    if (failingDownloads.has(key(req.query.owner ?? null, req.query.path ?? "")))
      return { status: 500, json: { detail: "Storage unavailable" } };
    return {
      headers: { "Content-Type": file.record.mime_type },
      body: file.bytes ?? file.record.content,
    };
  });
  return model;
}
