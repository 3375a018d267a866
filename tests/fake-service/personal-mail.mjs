// The user's personal mail for the fake service as a model: whether mail is offered, the
// user's address (created once on request), drafts that saving changes and sending turns into a
// message of a thread, and threads read by id: a POST or PUT changes what a later GET reads.
//
//   const mail = installPersonalMail(fake, { available: true, mailbox: null });
//   mail.putDraft({ id: "d1", to: "bo@x.example", subject: "Hi", text: "Hello" });
//   mail.putThread({ id: "t1", subject: "Plans", messages: [{ message_id: "m1", from: "…", to: ["…"] }] });
//   mail.putDraft({ id: "d2", …, attachments: [{ id: "f1", filename: "plan.pdf", size: 2048 }] })
//   mail.failNextSend(502);   // the next send answers 502 and leaves the draft "uncertain"
//
// Routes are added with `fake.on`, so a test can still answer any of them its own way.

const DRAFT = /^\/api\/personal-mail\/drafts\/([^/]+)$/;
const SEND = /^\/api\/personal-mail\/drafts\/([^/]+)\/send$/;
const THREAD = /^\/api\/personal-mail\/threads\/([^/]+)$/;

const clone = (value) => JSON.parse(JSON.stringify(value));
const missing = (what) => ({
  status: 404,
  json: { detail: `${what} not found` },
});

export function installPersonalMail(
  fake,
  {
    available = true,
    mailbox = null,
    address = "ada@mail.orrivale.example",
  } = {},
) {
  const state = { available, mailbox: mailbox ? clone(mailbox) : null };
  const drafts = new Map();
  const threads = new Map();
  let made = 0;
  let failSend = null;

  const model = {
    state,
    drafts,
    threads,
    putDraft(draft) {
      drafts.set(draft.id, {
        status: "draft",
        preview_html: "",
        thread_id: null,
        reply_to_message_id: null,
        ...clone(draft),
      });
    },
    putThread(thread) {
      threads.set(thread.id, clone(thread));
    },
    failNextSend(status) {
      failSend = status;
    },
  };

  const fields = (body) => ({
    to: String(body.to ?? ""),
    subject: String(body.subject ?? ""),
    text: String(body.text ?? ""),
  });

  fake.on("GET", "/api/personal-mail", () => ({
    json: { available: state.available, mailbox: state.mailbox },
  }));
  fake.on("POST", "/api/personal-mail/mailbox", () => {
    if (!state.available)
      return { status: 403, json: { detail: "Email isn't offered to you." } };
    state.mailbox ??= { email: address, display_name: "Ada Example" };
    return { json: state.mailbox };
  });
  fake.on("POST", "/api/personal-mail/drafts", (req) => {
    const id = `draft${++made}`;
    model.putDraft({
      id,
      ...fields(req.json ?? {}),
      reply_to_message_id: req.json?.reply_to_message_id ?? null,
    });
    return { json: drafts.get(id) };
  });
  fake.on("GET", DRAFT, (req) => {
    const draft = drafts.get(decodeURIComponent(DRAFT.exec(req.path)[1]));
    return draft ? { json: draft } : missing("Draft");
  });
  fake.on("PUT", DRAFT, (req) => {
    const draft = drafts.get(decodeURIComponent(DRAFT.exec(req.path)[1]));
    if (!draft) return missing("Draft");
    if (draft.status !== "draft" && draft.status !== "failed")
      return {
        status: 409,
        json: { detail: "This draft can't be changed now." },
      };
    Object.assign(draft, fields(req.json ?? {}));
    // A save names the attachments that stay; one without the list keeps them all.
    const keep = req.json?.attachment_ids;
    if (Array.isArray(keep) && Array.isArray(draft.attachments))
      draft.attachments = draft.attachments.filter((a) => keep.includes(a.id));
    return { json: draft };
  });
  fake.on("POST", SEND, (req) => {
    const draft = drafts.get(decodeURIComponent(SEND.exec(req.path)[1]));
    if (!draft) return missing("Draft");
    if (!state.mailbox)
      return { status: 409, json: { detail: "Set up your address first." } };
    if (failSend) {
      const status = failSend;
      failSend = null;
      draft.status = "uncertain";
      return { status, json: { detail: "The mail server did not answer." } };
    }
    const threadId = draft.thread_id ?? `thread${++made}`;
    const thread = threads.get(threadId) ?? {
      id: threadId,
      subject: draft.subject,
      messages: [],
    };
    thread.messages.push({
      message_id: `msg${++made}`,
      from: `${state.mailbox.display_name} <${state.mailbox.email}>`,
      to: [draft.to],
      reply_to: [],
      timestamp: new Date().toISOString(),
      text: draft.text,
      preview: draft.text.slice(0, 80),
    });
    threads.set(threadId, thread);
    Object.assign(draft, { status: "sent", thread_id: threadId });
    return { json: draft };
  });
  fake.on("GET", THREAD, (req) => {
    const thread = threads.get(decodeURIComponent(THREAD.exec(req.path)[1]));
    return thread && state.mailbox ? { json: thread } : missing("Thread");
  });
  return model;
}
