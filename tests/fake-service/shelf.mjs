// Each group's library (its bookshelf) as a model: shelves in order with their items (links and
// uploaded PDFs), added, renamed, moved and removed by members; every change is told to the
// members' sockets with "community.shelf.updated" through the direct-message model's `push`.
//
//   const shelf = installShelf(fake, { accounts, groups, push: dms.push });
//   const s = shelf.shelf(g.id, "Research");                      // a shelf, told to nobody
//   shelf.item(g.id, "u1", { url: "https://a.test/x", title: "X", shelf_id: s.id });
//   shelf.loadDelayMs = 800;                                      // GET answers late
//   shelf.item(g.id, "u1", { url, doc_id: "d1" });                // opens as reading document d1
import { memberRoute } from "./channels.mjs";
import { formField, formFiles } from "./multipart.mjs";

const json = (status, value) => ({ status, json: value });
const HUES = ["teal", "amber", "blue", "green", "purple", "red"];
/** The largest PDF the service takes. */
export const SHELF_PDF_LIMIT = 25 * 2 ** 20;

export function installShelf(fake, { accounts = [], groups, push = () => {} }) {
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const libraries = new Map(); // community id → { shelves }
  let nextId = 1;
  let clock = Date.UTC(2026, 0, 5, 11, 0, 0);
  const now = () =>
    new Date((clock = Math.max(clock + 1000, Date.now()))).toISOString();
  const id = (prefix) => `${prefix}${nextId++}`;

  const of = (communityId) => {
    let lib = libraries.get(communityId);
    if (!lib) libraries.set(communityId, (lib = { shelves: [] }));
    return lib;
  };
  const active = (c) =>
    [...c.members.values()]
      .filter((m) => m.status === "active")
      .map((m) => m.user_id);
  const tell = (c) => {
    for (const userId of active(c)) {
      const frame = { type: "community.shelf.updated", community_id: c.id };
      service.pushed.push({ userId, frame });
      push(userId, frame);
    }
  };
  const ordered = (lib) =>
    [...lib.shelves].sort((a, b) => a.position - b.position);
  const findItem = (lib, itemId) => {
    for (const s of lib.shelves) {
      const at = s.items.findIndex((i) => i.id === itemId);
      if (at >= 0) return { shelf: s, at, item: s.items[at] };
    }
    return null;
  };

  const service = {
    pushed: [],
    /** The books opened, oldest first: { userId, itemId }. */
    opened: [],
    /** Milliseconds a GET of the library waits before it answers. */
    loadDelayMs: 0,
    shelf(communityId, name, hue = null) {
      const lib = of(communityId);
      const at = now();
      const s = {
        id: id("sh"),
        name,
        hue: hue ?? HUES[lib.shelves.length % HUES.length],
        position: lib.shelves.length,
        created_at: at,
        updated_at: at,
        items: [],
      };
      lib.shelves.push(s);
      return s;
    },
    item(
      communityId,
      userId,
      { url, title = null, shelf_id = null, kind = "link", doc_id = null },
    ) {
      const lib = of(communityId);
      let s = lib.shelves.find((x) => x.id === shelf_id) ?? ordered(lib)[0];
      if (!s) s = service.shelf(communityId, "Bookshelf");
      const user = groups.user(userId);
      const item = {
        id: id("it"),
        url,
        title,
        shelf_id: s.id,
        path_id: null,
        added_by: userId,
        added_by_name: user?.display_name ?? null,
        note_count: 0,
        doc_id,
        kind,
        created_at: now(),
      };
      s.items.push(item);
      s.updated_at = item.created_at;
      return item;
    },
    library(communityId) {
      return { shelves: ordered(of(communityId)) };
    },
  };

  const route = (method, tail, handler) =>
    memberRoute(
      fake,
      { tokens, groups },
      method,
      `/shelf${tail}`,
      (req, userId, c, rest) => handler(req, userId, c, of(c.id), rest),
    );

  const validUrl = (url) => {
    try {
      const u = new URL(url);
      return u.protocol === "https:" || u.protocol === "http:";
    } catch {
      return false;
    }
  };

  // Registered first, so the more particular routes below (added later) are tried before it.
  route("PATCH", "/((?!shelves)[^/]+)", (req, userId, c, lib, [itemId]) => {
    const found = findItem(lib, itemId);
    const title = req.json?.title;
    if (!found) return json(404, { detail: "No such item" });
    if (typeof title !== "string" || !title.trim())
      return json(422, { detail: "A title is needed" });
    found.item.title = title.trim();
    found.shelf.updated_at = now();
    tell(c);
    return json(200, found.item);
  });

  route("DELETE", "/((?!shelves)[^/]+)", (req, userId, c, lib, [itemId]) => {
    const found = findItem(lib, itemId);
    if (!found) return json(404, { detail: "No such item" });
    found.shelf.items.splice(found.at, 1);
    tell(c);
    return json(204);
  });

  route("GET", "", async (req, userId, c, lib) => {
    const answer = json(200, { shelves: structuredClone(ordered(lib)) });
    return service.loadDelayMs
      ? { ...answer, delayMs: service.loadDelayMs }
      : answer;
  });

  route("POST", "", (req, userId, c, lib) => {
    const { url, shelf_id = null } = req.json ?? {};
    if (typeof url !== "string" || !validUrl(url))
      return json(422, { detail: "That is not a link" });
    if (ordered(lib).some((s) => s.items.some((i) => i.url === url)))
      return json(409, { detail: "That one is already on the bookshelf." });
    const item = service.item(c.id, userId, { url, shelf_id, title: null });
    tell(c);
    return json(200, item);
  });

  route("POST", "/upload", (req, userId, c, lib) => {
    const file = formFiles(req.form, "file")[0];
    if (!file) return json(422, { detail: "No file" });
    if (file.data.length > SHELF_PDF_LIMIT)
      return json(413, { detail: "Up to 25MB" });
    const item = service.item(c.id, userId, {
      url: `file:${file.filename}`,
      title: file.filename?.replace(/\.pdf$/i, "") ?? null,
      shelf_id: formField(req.form, "shelf_id") || null,
      kind: "pdf",
    });
    tell(c);
    return json(200, item);
  });

  route("POST", "/((?!shelves)[^/]+)/move", (req, userId, c, lib, [itemId]) => {
    const found = findItem(lib, itemId);
    const target = lib.shelves.find((s) => s.id === req.json?.shelf_id);
    if (!found || !target)
      return json(404, { detail: "No such item or shelf" });
    found.shelf.items.splice(found.at, 1);
    const position = Math.max(
      0,
      Math.min(
        Number(req.json?.position ?? target.items.length),
        target.items.length,
      ),
    );
    found.item.shelf_id = target.id;
    target.items.splice(position, 0, found.item);
    target.updated_at = now();
    tell(c);
    return json(200, found.item);
  });

  // Opening a book gives its reading document; a book the service could not convert has none.
  route("POST", "/((?!shelves)[^/]+)/open", (req, userId, c, lib, [itemId]) => {
    const found = findItem(lib, itemId);
    if (!found) return json(404, { detail: "No such item" });
    if (!found.item.doc_id)
      return json(422, { detail: "Couldn't read that page." });
    service.opened.push({ userId, itemId });
    return json(200, { doc_id: found.item.doc_id });
  });

  route("POST", "/shelves", (req, userId, c, lib) => {
    const { name, hue = null } = req.json ?? {};
    if (typeof name !== "string" || !name.trim() || name.length > 60)
      return json(422, {
        detail: "A shelf needs a name of at most 60 characters",
      });
    const s = service.shelf(c.id, name.trim(), HUES.includes(hue) ? hue : null);
    tell(c);
    return json(200, s);
  });

  route("PATCH", "/shelves/([^/]+)", (req, userId, c, lib, [shelfId]) => {
    const s = lib.shelves.find((x) => x.id === shelfId);
    const name = req.json?.name;
    if (!s) return json(404, { detail: "No such shelf" });
    if (typeof name !== "string" || !name.trim() || name.length > 60)
      return json(422, { detail: "Bad name" });
    s.name = name.trim();
    s.updated_at = now();
    tell(c);
    return json(200, s);
  });

  route("DELETE", "/shelves/([^/]+)", (req, userId, c, lib, [shelfId]) => {
    const at = lib.shelves.findIndex((x) => x.id === shelfId);
    if (at < 0) return json(404, { detail: "No such shelf" });
    lib.shelves.splice(at, 1);
    tell(c);
    return json(204);
  });

  route("PUT", "/shelves/order", (req, userId, c, lib) => {
    const ids = req.json?.shelf_ids;
    if (!Array.isArray(ids))
      return json(422, { detail: "shelf_ids must be a list" });
    ids.forEach((shelfId, i) => {
      const s = lib.shelves.find((x) => x.id === shelfId);
      if (s) s.position = i;
    });
    tell(c);
    return json(204);
  });

  return service;
}
