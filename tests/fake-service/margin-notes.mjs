// Margin notes for the fake service (/api/margin-notes): notes on a lesson's passages, kept per
// namespace, path and lesson. Ids are numbers, as the service gives them, so a client that keeps
// notes in an object keyed by id sees them in numeric, not creation, order.
//
//   const notes = installMarginNotes(fake);
//   notes.seed("v4", pathId, checkpointId, { section_index: 0, color: "question", ... });
//   notes.list("v4", pathId, checkpointId);   // what the service holds now
//   notes.failNext("PATCH");                   // the next update answers 500

const clone = (value) => JSON.parse(JSON.stringify(value));
const COLORS = new Set(["important", "question", "revisit", "connection"]);
const listRoute = /^\/api\/margin-notes\/([^/]+)\/([^/]+)\/([^/]+)$/;
const noteRoute = /^\/api\/margin-notes\/note\/([^/]+)$/;
const EDITABLE = [
  "color",
  "note",
  "asked",
  "anchor_start",
  "anchor_end",
  "quote",
];

export function installMarginNotes(fake, options = {}) {
  const notes = [];
  const failing = new Set();
  let nextId = options.firstId ?? 100;
  let clock = 0;
  const at = () => new Date(Date.UTC(2026, 11, 3, 9, 0, clock++)).toISOString();

  function make(namespace, pathId, checkpointId, fields) {
    const now = at();
    const note = {
      id: fields.id ?? nextId++,
      session_id: pathId,
      namespace,
      checkpoint_ref: String(checkpointId),
      section_index: fields.section_index ?? 0,
      color: fields.color ?? "important",
      anchor_start: fields.anchor_start ?? 0,
      anchor_end: fields.anchor_end ?? 0,
      quote: fields.quote ?? "",
      note: fields.note ?? "",
      asked: fields.asked === true,
      created_at: now,
      updated_at: now,
    };
    notes.push(note);
    return note;
  }

  function failed(method) {
    if (!failing.has(method)) return null;
    failing.delete(method);
    return { status: 500, json: { detail: "The notes service is down" } };
  }

  fake.on("GET", listRoute, (req) => {
    const [, ns, pid, cid] = listRoute.exec(req.path).map(decodeURIComponent);
    return (
      failed("GET") ?? {
        json: notes.filter(
          (n) =>
            n.namespace === ns &&
            n.session_id === pid &&
            n.checkpoint_ref === cid,
        ),
      }
    );
  });
  fake.on("POST", listRoute, (req) => {
    const [, ns, pid, cid] = listRoute.exec(req.path).map(decodeURIComponent);
    const body = req.json ?? {};
    if (
      !COLORS.has(body.color) ||
      !Number.isInteger(body.anchor_start) ||
      !Number.isInteger(body.anchor_end)
    ) {
      return {
        status: 422,
        json: { detail: "A note needs a colour and its offsets" },
      };
    }
    return failed("POST") ?? { json: clone(make(ns, pid, cid, body)) };
  });
  fake.on("PATCH", noteRoute, (req) => {
    const id = decodeURIComponent(noteRoute.exec(req.path)[1]);
    const note = notes.find((n) => String(n.id) === id);
    if (!note) return { status: 404, json: { detail: "No such note" } };
    const fail = failed("PATCH");
    if (fail) return fail;
    for (const key of EDITABLE)
      if (key in (req.json ?? {})) note[key] = req.json[key];
    note.updated_at = at();
    return { json: clone(note) };
  });
  fake.on("DELETE", noteRoute, (req) => {
    const id = decodeURIComponent(noteRoute.exec(req.path)[1]);
    const i = notes.findIndex((n) => String(n.id) === id);
    if (i < 0) return { status: 404, json: { detail: "No such note" } };
    notes.splice(i, 1);
    return { status: 204 };
  });

  return {
    seed(namespace, pathId, checkpointId, fields) {
      return make(namespace, pathId, checkpointId, fields);
    },
    list(namespace, pathId, checkpointId) {
      return clone(
        notes.filter(
          (n) =>
            n.namespace === namespace &&
            n.session_id === pathId &&
            n.checkpoint_ref === String(checkpointId),
        ),
      );
    },
    /** The next call with this method answers 500. */
    failNext(method) {
      failing.add(method);
    },
  };
}
