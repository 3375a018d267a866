/**
 * The user's personal mail with the service: its status and address, drafts and threads, and the
 * rules for answering a message. E-mail text is only ever shown as plain text; a draft's
 * `preview_html` goes only into a frame that may run nothing.
 *
 * A stored draft's attachments (the assistant attaches them) can be removed before sending: a save
 * names the ones that stay, by id.
 *
 * Saving and sending a draft (one shape for the chat's review dialog and a pursuit's draft sheet):
 *   new draft  POST /api/personal-mail/drafts            {to, subject, text, reply_to_message_id} → draft
 *   save       PUT  /api/personal-mail/drafts/<id>       {to, subject, text, attachment_ids}      → draft
 *   send       POST /api/personal-mail/drafts/<id>/send  {}                                       → draft
 */
import { apiJson } from "../core/api";
import { apiPath } from "../core/api-path";
import { isRecord } from "../shared/json-record";

export interface MailStatus {
  available: boolean;
  mailbox: { email: string; display_name: string } | null;
}

export interface MailAttachment {
  id: string;
  filename: string;
  content_type: string;
  size: number | null;
}

export interface MailDraft {
  id: string;
  to: string;
  subject: string;
  text: string;
  status: string;
  preview_html: string;
  thread_id: string | null;
  reply_to_message_id: string | null;
  attachments: MailAttachment[];
}

export interface MailMessage {
  message_id: string;
  from: string;
  to: string[];
  reply_to: string[];
  timestamp: string;
  text: string;
  preview: string;
}

export interface MailThread {
  subject: string;
  messages: MailMessage[];
}

/** A reply the page drafts; nothing is stored until the editor saves it. */
export interface ReplyDraft {
  to: string;
  subject: string;
  text: string;
  reply_to_message_id: string;
}

export const TO_LIMIT = 320;
export const SUBJECT_LIMIT = 200;
export const TEXT_LIMIT = 12_000;

const text = (value: unknown) => (typeof value === "string" ? value : "");
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export function parseMailStatus(raw: unknown): MailStatus {
  const record = isRecord(raw) ? raw : {};
  const box = isRecord(record.mailbox) && text(record.mailbox.email) ? record.mailbox : null;
  return {
    available: record.available === true,
    mailbox: box ? { email: text(box.email), display_name: text(box.display_name) } : null,
  };
}

export function parseMailDraft(raw: unknown): MailDraft | null {
  if (!isRecord(raw) || !text(raw.id)) return null;
  const to = Array.isArray(raw.to) ? texts(raw.to).join(", ") : text(raw.to);
  return {
    id: text(raw.id),
    to,
    subject: text(raw.subject),
    text: text(raw.text) || text(raw.body),
    status: text(raw.status) || "draft",
    preview_html: text(raw.preview_html),
    thread_id: text(raw.thread_id) || null,
    reply_to_message_id: text(raw.reply_to_message_id) || null,
    attachments: (Array.isArray(raw.attachments) ? raw.attachments : [])
      .filter(isRecord)
      .map((a) => ({
        id: text(a.id) || text(a.file_id),
        filename: text(a.filename) || text(a.name) || "Attachment",
        content_type: text(a.content_type),
        size: typeof a.size === "number" && Number.isFinite(a.size) ? a.size : null,
      }))
      .filter((a) => a.id),
  };
}

export function parseMailThread(raw: unknown): MailThread {
  const record = isRecord(raw) ? raw : {};
  return {
    subject: text(record.subject),
    messages: (Array.isArray(record.messages) ? record.messages : []).filter(isRecord).map((m) => ({
      message_id: text(m.message_id),
      from: text(m.from),
      to: texts(m.to),
      reply_to: texts(m.reply_to),
      timestamp: text(m.timestamp),
      text: text(m.text),
      preview: text(m.preview),
    })),
  };
}

/** The address itself: the part inside angle brackets when there is one. */
export function addressPart(value: string): string {
  const inside = /<([^<>]*)>/.exec(value);
  return (inside ? inside[1]! : value).trim();
}

const sameAddress = (a: string, b: string) => addressPart(a).toLowerCase() === addressPart(b).toLowerCase();

/**
 * The reply to a message: to its first recipient when the user sent it, else to its first
 * reply-to address, else to its sender; the subject gains "Re: " unless it already starts so.
 */
export function replyTo(message: MailMessage, subject: string, ownAddress: string | null): ReplyDraft {
  const mine = !!ownAddress && sameAddress(message.from, ownAddress);
  const to = mine && message.to[0] ? message.to[0] : (message.reply_to[0] ?? message.from);
  return {
    to: addressPart(to),
    subject: /^re:/i.test(subject) ? subject : `Re: ${subject}`,
    text: "",
    reply_to_message_id: message.message_id,
  };
}

export const messageBody = (message: MailMessage) =>
  message.text.trim() ? message.text : message.preview.trim() ? message.preview : "This email has no text content.";

const BASE = "/api/personal-mail";

export const loadMailStatus = async (signal?: AbortSignal) =>
  parseMailStatus(await apiJson(BASE, { signal, redirectOn401: false }));

export async function createMailbox(): Promise<MailStatus["mailbox"]> {
  const answer = await apiJson(`${BASE}/mailbox`, { method: "POST", json: {}, redirectOn401: false });
  return parseMailStatus({ mailbox: answer }).mailbox;
}

async function draftFrom(answer: unknown): Promise<MailDraft> {
  const draft = parseMailDraft(answer);
  if (!draft) throw new Error("The service did not answer with a draft.");
  return draft;
}

export const loadMailDraft = async (id: string, signal?: AbortSignal) =>
  draftFrom(await apiJson(`${BASE}${apiPath`/drafts/${id}`}`, { signal, redirectOn401: false }));

export const loadMailThread = async (id: string, signal?: AbortSignal) =>
  parseMailThread(await apiJson(`${BASE}${apiPath`/threads/${id}`}`, { signal, redirectOn401: false }));

export interface DraftFields {
  to: string;
  subject: string;
  text: string;
}

/** What a save of a stored draft sends: its fields and the attachments that stay. */
export type SavedFields = DraftFields & { attachment_ids?: string[] };

/** Stores the fields: a new draft (a reply) is created, a stored one is updated. */
export async function saveMailDraft(
  draft: { id: string | null; reply_to_message_id: string | null },
  fields: SavedFields,
): Promise<MailDraft> {
  if (draft.id)
    return draftFrom(
      await apiJson(`${BASE}${apiPath`/drafts/${draft.id}`}`, { method: "PUT", json: fields, redirectOn401: false }),
    );
  return draftFrom(
    await apiJson(`${BASE}/drafts`, {
      method: "POST",
      json: {
        to: fields.to,
        subject: fields.subject,
        text: fields.text,
        reply_to_message_id: draft.reply_to_message_id,
      },
      redirectOn401: false,
    }),
  );
}

export const sendMailDraft = async (id: string) =>
  draftFrom(await apiJson(`${BASE}${apiPath`/drafts/${id}`}/send`, { method: "POST", json: {}, redirectOn401: false }));

/** A draft's fields can be changed only while it is a draft or its send failed. */
export const canEditDraft = (status: string) => status === "draft" || status === "failed";

export const deliveryUnconfirmed = (status: string) => status === "uncertain" || status === "sending";

const ADDRESS = /^[^\s@<>]+@[^\s@<>]+\.[^\s@<>]+$/;

/** Why the fields cannot be saved yet, or null. */
export function draftProblem(fields: DraftFields): string | null {
  if (!ADDRESS.test(fields.to.trim())) return "Enter one email address.";
  if (fields.to.length > TO_LIMIT) return "That address is too long.";
  if (fields.subject.length > SUBJECT_LIMIT) return "That subject is too long.";
  if (fields.text.length > TEXT_LIMIT) return "That message is too long.";
  return null;
}
