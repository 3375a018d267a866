// The QR-code links of the fake service (/api/admin/link-qr): an archive that a create and a
// delete change, previews answered as a PNG (a small fixed picture: the fake draws no real code),
// and the image of each stored code.
//
//   const qr = installLinkQr(on, fake, { codes: [...], previewDelayMs: 0 });
//   ... qr.codes() ...
//
// `on` is the admin model's guarded route function.

const clone = (value) => JSON.parse(JSON.stringify(value));
// A 1×1 black PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==",
  "base64",
);

export function installLinkQr(on, fake, { codes = [], admin = "a1" } = {}) {
  const held = codes.map((c, i) => ({
    id: `qr${i + 1}`,
    label: "",
    private_label: "",
    track_visits: false,
    created_by: admin,
    created_at: new Date(
      Date.now() - (codes.length - i) * 60_000,
    ).toISOString(),
    ...c,
  }));
  let serial = held.length;
  const valid = (b) =>
    typeof b?.url === "string" &&
    /^https?:\/\//.test(b.url) &&
    b.url.length <= 500;

  on("GET", "/api/admin/link-qr", () => ({ json: { codes: clone(held) } }));
  on("POST", "/api/admin/link-qr/preview", (req) =>
    valid(req.json)
      ? { status: 200, headers: { "content-type": "image/png" }, body: PNG }
      : { status: 422, json: { detail: "A link is needed" } },
  );
  on("POST", "/api/admin/link-qr", (req) => {
    const b = req.json ?? {};
    if (!valid(b)) return { status: 422, json: { detail: "A link is needed" } };
    if (b.track_visits && typeof b.tracking_code !== "string")
      return { status: 422, json: { detail: "tracking_code is needed" } };
    const code = {
      id: `qr${++serial}`,
      url: b.url,
      label: b.label ?? "",
      private_label: b.private_label ?? "",
      style: b.style ?? null,
      track_visits: b.track_visits === true,
      tracking_code: b.tracking_code ?? null,
      created_by: admin,
      created_at: new Date().toISOString(),
    };
    held.push(code);
    return { json: clone(code) };
  });
  const one = /^\/api\/admin\/link-qr\/([^/]+)$/;
  on("DELETE", one, (req) => {
    const id = decodeURIComponent(one.exec(req.path)[1]);
    const i = held.findIndex((c) => c.id === id);
    if (i < 0) return { status: 404, json: { detail: "No such code" } };
    held.splice(i, 1);
    return { status: 204 };
  });
  fake.on("GET", /^\/api\/link-qr\/[^/]+\.png$/, {
    status: 200,
    headers: { "content-type": "image/png" },
    body: PNG,
  });
  return { codes: () => clone(held) };
}
