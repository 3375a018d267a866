// The reading side of the fake service as a model: documents converted for reading (Markdown,
// a PDF made by pdf-fixture.mjs, an original web page served as a frame page that runs
// /reader-frame.js), the assistant's annotations (a document is "working" until the test says
// otherwise, or for a set number of reads), and the user's margin notes with replies, stored as
// the service stores them: a POST changes what a later GET reads.
//
//   const reading = installReading(fake, { user: { id: "u1", name: "Ada" } });
//   reading.addDoc({ id: "d1", title: "Tides", markdown: "# Tides\n\nThe moon pulls." });
//   reading.addDoc({ id: "p1", title: "Paper", source_format: "pdf", pdf: [{ width, height, text }] });
//   reading.addDoc({ id: "w1", title: "Page", source_format: "web", frameHtml: "<article>…</article>" });
//   reading.annotate("d1", [{ anchor: { exact: "moon" }, body_md: "Gravity." }], { workingReads: 2 });
//   reading.addPeerNote("d1", { anchor: { exact: "pulls" }, author: "Grace", ring: "community" });
//   ... reading.notes("d1").mine ... reading.events ... (the "opened" events received)
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.
import { makePdf } from "./pdf-fixture.mjs";

const DOC = /^\/api\/reading\/docs\/([^/]+)\/(content|frame|frame-page|original|annotations|notes)$/;
const NOTE = /^\/api\/reading\/notes\/([^/]+)$/;
const REPLIES = /^\/api\/reading\/notes\/([^/]+)\/replies$/;
const EVENTS = /^\/api\/reading\/annotations\/([^/]+)\/events$/;

const clone = (value) => JSON.parse(JSON.stringify(value));
const notFound = () => ({ status: 404, json: { detail: "Document not found" } });
const VISIBILITIES = new Set(["private", "community", "public"]);

/** The frame page: the original article plus the reader's frame script from the same origin. */
const framePage = (title, html) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head>` +
  `<body>${html}<script src="/reader-frame.js"></script></body></html>`;

export function installReading(fake, { user = { id: "u1", name: "You" } } = {}) {
  const docs = new Map();
  const notes = new Map();
  let made = 0;
  const nextId = (kind) => `${kind}${++made}`;

  const held = (id) => {
    const doc = docs.get(id);
    if (!doc) throw new Error(`no reading document ${JSON.stringify(id)} in the fake`);
    return doc;
  };

  const model = {
    /** The "opened" events received, oldest first: { id, body }. */
    events: [],
    /** How many annotation reads each document answered. */
    annotationReads: new Map(),

    addDoc(fields) {
      const doc = {
        content: {
          id: fields.id,
          title: fields.title ?? "",
          url: fields.url ?? null,
          markdown: fields.markdown ?? "",
          source_format: fields.source_format ?? "web",
          original_available: fields.original_available ?? (!!fields.pdf || !!fields.frameHtml),
          original_url: fields.original_url ?? null,
          source_notices: fields.source_notices ?? [],
        },
        pdf: fields.pdf ? makePdf(fields.pdf) : null,
        frameHtml: fields.frameHtml ?? null,
        framePath: fields.framePath ?? null,
        status: fields.status ?? "ready",
        workingReads: 0,
        annotations: [],
        mine: [],
        peers: [],
      };
      docs.set(fields.id, doc);
      return doc.content;
    },

    /**
     * Sets the document's annotations. With `workingReads`, that many reads still answer
     * "working" (with no annotations) before the status becomes `status` (default "ready").
     */
    annotate(id, annotations, { workingReads = 0, status = "ready" } = {}) {
      const doc = held(id);
      doc.annotations = annotations.map((a) => ({
        id: a.id ?? nextId("a"),
        anchor: { exact: a.anchor.exact, prefix: a.anchor.prefix ?? null, suffix: a.anchor.suffix ?? null },
        body_md: a.body_md ?? "",
        state: a.state ?? "offered",
      }));
      doc.workingReads = workingReads;
      doc.status = workingReads > 0 ? "working" : status;
      doc.finalStatus = status;
      return clone(doc.annotations);
    },

    /** Keeps the document "working" for every read until `finish` is called. */
    keepWorking(id) {
      const doc = held(id);
      doc.workingReads = Infinity;
      doc.status = "working";
    },

    addPeerNote(id, fields) {
      const note = {
        id: fields.id ?? nextId("p"),
        anchor: { exact: fields.anchor.exact, prefix: fields.anchor.prefix ?? null, suffix: fields.anchor.suffix ?? null },
        author: fields.author ?? "A reader",
        author_id: fields.author_id ?? `u-${fields.author ?? "peer"}`,
        author_username: fields.author_username ?? null,
        ring: fields.ring ?? "public",
        body: fields.body ?? "",
        replies: fields.replies ?? [],
      };
      held(id).peers.push(note);
      return clone(note);
    },

    addMyNote(id, fields) {
      const note = {
        id: fields.id ?? nextId("n"),
        anchor: { exact: fields.anchor.exact, prefix: fields.anchor.prefix ?? null, suffix: fields.anchor.suffix ?? null },
        body: fields.body ?? "",
        visibility: fields.visibility ?? "private",
        community_id: fields.community_id ?? null,
        replies: fields.replies ?? [],
      };
      held(id).mine.push(note);
      notes.set(note.id, { docId: id, note });
      return clone(note);
    },

    /** The notes as the service holds them now. */
    notes(id) {
      const doc = held(id);
      return clone({ mine: doc.mine, peers: doc.peers });
    },
    annotations(id) {
      return clone(held(id).annotations);
    },
  };

  fake.on("*", DOC, (req) => {
    const [, rawId, what] = DOC.exec(req.path);
    const id = decodeURIComponent(rawId);
    const doc = docs.get(id);
    if (!doc) return notFound();
    if (req.method === "GET" && what === "content") return { json: doc.content };
    if (req.method === "GET" && what === "frame") {
      if (doc.framePath) return { json: { frameable: true, path: doc.framePath } };
      return doc.frameHtml
        ? { json: { frameable: true, path: `/api/reading/docs/${encodeURIComponent(id)}/frame-page` } }
        : { json: { frameable: false, path: null } };
    }
    if (req.method === "GET" && what === "frame-page" && doc.frameHtml)
      return {
        headers: { "Content-Type": "text/html; charset=utf-8" },
        body: framePage(doc.content.title, doc.frameHtml),
      };
    if (req.method === "GET" && what === "original" && doc.pdf)
      return { headers: { "Content-Type": "application/pdf" }, body: doc.pdf };
    if (req.method === "GET" && what === "annotations") {
      model.annotationReads.set(id, (model.annotationReads.get(id) ?? 0) + 1);
      if (doc.workingReads > 0) {
        doc.workingReads -= 1;
        return { json: { doc: { id, status: "working" }, annotations: [] } };
      }
      if (doc.status === "working") doc.status = doc.finalStatus ?? "ready";
      return { json: { doc: { id, status: doc.status }, annotations: doc.annotations } };
    }
    if (req.method === "GET" && what === "notes") {
      const community = req.query.community_id ?? null;
      const peers = community ? doc.peers : doc.peers.filter((p) => p.ring !== "community");
      return { json: { mine: doc.mine, peers } };
    }
    if (req.method === "POST" && what === "notes") {
      const body = req.json ?? {};
      if (!body.anchor || typeof body.anchor.exact !== "string" || !body.anchor.exact.trim())
        return { status: 422, json: { detail: "anchor.exact is required" } };
      if (!VISIBILITIES.has(body.visibility)) return { status: 422, json: { detail: "bad visibility" } };
      const note = model.addMyNote(id, {
        anchor: body.anchor,
        body: typeof body.body === "string" ? body.body : "",
        visibility: body.visibility,
        community_id: body.community_id ?? null,
      });
      return { status: 201, json: note };
    }
    return { status: 405, json: { detail: "Method not allowed" } };
  });

  fake.on("POST", REPLIES, (req) => {
    const id = decodeURIComponent(REPLIES.exec(req.path)[1]);
    const held = notes.get(id);
    const body = req.json?.body;
    if (!held) return { status: 404, json: { detail: "Note not found" } };
    if (typeof body !== "string" || !body.trim()) return { status: 422, json: { detail: "body is required" } };
    const reply = { id: nextId("r"), body, author: user.name, author_id: user.id, author_username: null, mine: true };
    held.note.replies.push(reply);
    return { status: 201, json: reply };
  });

  fake.on("*", NOTE, (req) => {
    const id = decodeURIComponent(NOTE.exec(req.path)[1]);
    const entry = notes.get(id);
    if (!entry) return { status: 404, json: { detail: "Note not found" } };
    if (req.method === "DELETE") {
      const doc = docs.get(entry.docId);
      doc.mine = doc.mine.filter((n) => n.id !== id);
      notes.delete(id);
      return { status: 204 };
    }
    if (req.method === "PATCH") {
      const body = req.json ?? {};
      if (!VISIBILITIES.has(body.visibility)) return { status: 422, json: { detail: "bad visibility" } };
      entry.note.visibility = body.visibility;
      entry.note.community_id = body.community_id ?? null;
      return { json: entry.note };
    }
    return { status: 405, json: { detail: "Method not allowed" } };
  });

  fake.on("POST", EVENTS, (req) => {
    const id = decodeURIComponent(EVENTS.exec(req.path)[1]);
    model.events.push({ id, body: req.json });
    for (const doc of docs.values())
      for (const a of doc.annotations) if (a.id === id && req.json?.action === "opened") a.state = "opened";
    return { status: 204 };
  });

  return model;
}
