// Meeting drafts for the fake service as a model: a draft read by id, saved with its version
// (a stale version answers 409), and applied on the user's word, after which it reads "applied"
// with the event's address. The next apply can be made to fail, leaving the draft "applying", as
// a calendar that took the change but never answered would.
//
//   const calendar = installCalendar(fake);
//   calendar.put({ id: "c1", content: { title: "Sync", start, end, timezone: "Europe/Paris" } });
//   calendar.failNextApply(504);
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const DRAFT = /^\/api\/pelloch\/calendar\/drafts\/([^/]+)$/;
const APPLY = /^\/api\/pelloch\/calendar\/drafts\/([^/]+)\/apply$/;

const clone = (value) => JSON.parse(JSON.stringify(value));
const missing = () => ({
  status: 404,
  json: { detail: "Meeting draft not found" },
});

export function installCalendar(
  fake,
  { eventUrl = "https://calendar.example/event/1" } = {},
) {
  const drafts = new Map();
  let failApply = null;
  const model = {
    drafts,
    put(draft) {
      drafts.set(draft.id, {
        version: 1,
        status: "draft",
        account_email: "ada@example.com",
        ...clone(draft),
      });
    },
    failNextApply(status) {
      failApply = status;
    },
  };
  const held = (pattern, req) =>
    drafts.get(decodeURIComponent(pattern.exec(req.path)[1]));

  fake.on("GET", DRAFT, (req) => {
    const draft = held(DRAFT, req);
    return draft ? { json: draft } : missing();
  });
  fake.on("PUT", DRAFT, (req) => {
    const draft = held(DRAFT, req);
    if (!draft) return missing();
    if (req.json?.version !== draft.version)
      return {
        status: 409,
        json: { detail: "This meeting changed. Reload it." },
      };
    Object.assign(draft, {
      content: clone(req.json.content),
      version: draft.version + 1,
      status: "draft",
    });
    return { json: draft };
  });
  fake.on("POST", APPLY, (req) => {
    const draft = held(APPLY, req);
    if (!draft) return missing();
    if (req.json?.confirm !== true || req.json?.version !== draft.version)
      return { status: 409, json: { detail: "Confirm this same version." } };
    if (failApply) {
      const status = failApply;
      failApply = null;
      draft.status = "applying";
      return { status, json: { detail: "Google Calendar did not answer." } };
    }
    Object.assign(draft, {
      status: "applied",
      event_id: "e1",
      result: { url: eventUrl },
    });
    return { json: draft };
  });
  return model;
}
