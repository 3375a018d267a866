/**
 * An e-mail draft, edited and then reviewed before it goes out from the user's own address. The
 * chat's review dialog and a pursuit's draft sheet both use it. The review shows the service's
 * preview in a frame that may run nothing, or the plain text when there is no preview.
 */
import { failureMessage } from "../../lib/core/api-error";
import { useId, useState } from "react";
import {
  canEditDraft,
  createMailbox,
  deliveryUnconfirmed,
  draftProblem,
  loadMailDraft,
  saveMailDraft,
  sendMailDraft,
  SUBJECT_LIMIT,
  TEXT_LIMIT,
  TO_LIMIT,
  type MailAttachment,
  type MailDraft,
  type MailStatus,
  type ReplyDraft,
} from "../../lib/mail/personal-mail";
import { fileSizeText } from "../../lib/stores/file-preview";
import { Button } from "../../ui/Button";

const FIELD =
  "w-full rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2 type-body-sm text-(--color-input-text)";

export interface EmailDraftEditorProps {
  /** A stored draft (starts in review), or a new reply (starts in editing). */
  draft: MailDraft | ReplyDraft;
  mailbox: MailStatus["mailbox"];
  onMailbox: (mailbox: MailStatus["mailbox"]) => void;
  /** The draft was sent; the thread it started or continued, when known. */
  onSent?: (threadId: string | null) => void;
}

const stored = (draft: MailDraft | ReplyDraft): draft is MailDraft => "id" in draft;

function AttachmentList({ attachments, onRemove }: { attachments: MailAttachment[]; onRemove?: (id: string) => void }) {
  if (attachments.length === 0) return null;
  return (
    <ul data-part="email-attachments" aria-label="Attachments" className="flex flex-col gap-1">
      {attachments.map((file) => (
        <li key={file.id} className="flex items-center gap-2 type-body-sm">
          <span className="min-w-0 flex-1 truncate">
            {file.filename}
            {file.size !== null && <span className="text-(--color-text-secondary)"> · {fileSizeText(file.size)}</span>}
          </span>
          {onRemove && (
            <Button type="button" size="sm" variant="ghost" onClick={() => onRemove(file.id)}>
              {`Remove ${file.filename}`}
            </Button>
          )}
        </li>
      ))}
    </ul>
  );
}

export function EmailDraftEditor({ draft: initial, mailbox, onMailbox, onSent }: EmailDraftEditorProps) {
  const [draft, setDraft] = useState<MailDraft | null>(stored(initial) ? initial : null);
  const replyId = stored(initial) ? initial.reply_to_message_id : initial.reply_to_message_id;
  const [fields, setFields] = useState({ to: initial.to, subject: initial.subject, text: initial.text });
  const [kept, setKept] = useState<MailAttachment[]>(stored(initial) ? initial.attachments : []);
  const [step, setStep] = useState<"edit" | "review">(stored(initial) ? "review" : "edit");
  const [busy, setBusy] = useState<"saving" | "sending" | "setup" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const ids = { to: useId(), subject: useId(), text: useId() };
  const problem = draftProblem(fields);
  const status = draft?.status ?? "draft";

  const save = async () => {
    if (busy || problem) return;
    setBusy("saving");
    setError(null);
    try {
      const saved = await saveMailDraft(
        { id: draft?.id ?? null, reply_to_message_id: replyId },
        draft ? { ...fields, attachment_ids: kept.map((a) => a.id) } : fields,
      );
      setDraft(saved);
      setKept(saved.attachments);
      setStep("review");
    } catch (failure) {
      setError(failureMessage(failure, "This draft couldn't be saved."));
    } finally {
      setBusy(null);
    }
  };

  const send = async () => {
    if (busy || !draft) return;
    setBusy("sending");
    setError(null);
    try {
      const sent = await sendMailDraft(draft.id);
      setDraft(sent);
      if (sent.status === "sent") onSent?.(sent.thread_id);
    } catch (failure) {
      setError(failureMessage(failure, "Delivery could not be confirmed."));
      setDraft({ ...draft, status: "uncertain" });
      loadMailDraft(draft.id).then(setDraft, () => undefined);
    } finally {
      setBusy(null);
    }
  };

  const setUp = async () => {
    if (busy) return;
    setBusy("setup");
    setError(null);
    try {
      onMailbox(await createMailbox());
    } catch (failure) {
      setError(failureMessage(failure, "Your address couldn't be set up. Your draft is saved."));
    } finally {
      setBusy(null);
    }
  };

  if (step === "edit")
    return (
      <form
        data-component="EmailDraftEditor"
        data-step="edit"
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label htmlFor={ids.to} className="type-label-sm">
          To
        </label>
        <input
          id={ids.to}
          type="email"
          className={FIELD}
          maxLength={TO_LIMIT}
          value={fields.to}
          onChange={(e) => setFields({ ...fields, to: e.target.value })}
        />
        <label htmlFor={ids.subject} className="type-label-sm">
          Subject
        </label>
        <input
          id={ids.subject}
          className={FIELD}
          maxLength={SUBJECT_LIMIT}
          readOnly={!!replyId}
          value={fields.subject}
          onChange={(e) => setFields({ ...fields, subject: e.target.value })}
        />
        <label htmlFor={ids.text} className="type-label-sm">
          Message
        </label>
        <textarea
          id={ids.text}
          rows={8}
          className={FIELD}
          maxLength={TEXT_LIMIT}
          value={fields.text}
          onChange={(e) => setFields({ ...fields, text: e.target.value })}
        />
        <AttachmentList attachments={kept} onRemove={(id) => setKept((list) => list.filter((a) => a.id !== id))} />
        {fields.to.trim() && problem && <p className="type-label-sm">{problem}</p>}
        {error && (
          <p role="alert" className="type-label-sm">
            {error}
          </p>
        )}
        <div>
          <Button type="submit" size="sm" disabled={!!busy || !!problem}>
            {busy === "saving" ? "Saving…" : "Save and review"}
          </Button>
        </div>
      </form>
    );

  const locked = deliveryUnconfirmed(status);
  return (
    <div data-component="EmailDraftEditor" data-step="review" data-status={status} className="flex flex-col gap-3">
      <h3 className="type-heading-xs">Review your email</h3>
      <p className="type-body-sm">
        {mailbox
          ? `From ${mailbox.display_name ? `${mailbox.display_name} ` : ""}<${mailbox.email}>`
          : "Your draft is saved. Set up your Orrivale email when you're ready to send."}
      </p>
      <p className="type-body-sm">To: {draft?.to ?? fields.to}</p>
      <p className="type-body-sm">Subject: {draft?.subject ?? fields.subject}</p>
      <AttachmentList attachments={draft?.attachments ?? []} />
      {draft?.preview_html ? (
        <iframe
          data-component="EmailPreviewFrame"
          title="Email preview"
          sandbox=""
          srcDoc={draft.preview_html}
          className="h-64 w-full rounded-md border border-(--color-border-default) bg-white"
        />
      ) : (
        <p data-part="email-text" className="type-body-sm whitespace-pre-wrap">
          {draft?.text ?? fields.text}
        </p>
      )}
      {locked && (
        <p className="type-body-sm">
          Delivery hasn&apos;t been confirmed. Check the conversation, or retry this same email.
        </p>
      )}
      {error && (
        <p role="alert" className="type-label-sm">
          {error}
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        {canEditDraft(status) && (
          <Button size="sm" variant="secondary" disabled={!!busy} onClick={() => setStep("edit")}>
            Edit draft
          </Button>
        )}
        {status === "sent" ? (
          <p role="status" className="type-label-sm">
            Sent
          </p>
        ) : !mailbox ? (
          <Button size="sm" disabled={!!busy} onClick={() => void setUp()}>
            {busy === "setup" ? "Setting up…" : "Set up my email"}
          </Button>
        ) : (
          <Button size="sm" disabled={!!busy} onClick={() => void send()}>
            {busy === "sending" ? "Sending…" : locked ? "Retry this email" : "Send email"}
          </Button>
        )}
      </div>
    </div>
  );
}
