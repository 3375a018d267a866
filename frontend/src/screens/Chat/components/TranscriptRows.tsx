import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { serviceUrl } from "../../../lib/core/links";
import { Avatar } from "../../../ui/avatars/Avatar";
import type { EmailReply } from "../pursuit-replies";
import type { AgentLine, Receipt } from "../transcript-rules";

/** A line recording what an accepted offer did. */
export function ReceiptRow({ receipt }: { receipt: Receipt }) {
  return (
    <div data-component="OfferReceipt" className="flex items-center justify-center gap-2 text-sm opacity-80">
      <span>{receipt.text}</span>
      {receipt.path && (
        <Link to={receipt.path} className="underline">
          Open
        </Link>
      )}
    </div>
  );
}

/** Someone's agent asked about the user: the person, the question and what they said. */
export function AgentLineCard({ line }: { line: AgentLine }) {
  return (
    <div data-component="AgentLine" className="flex gap-3 rounded-xl border p-3">
      <Avatar name={line.name ?? line.title} src={serviceUrl(line.imageUrl, { media: true }) ?? undefined} size="md" />
      <div className="flex flex-col gap-1">
        <p className="font-semibold">{line.title}</p>
        {line.question && <p>{line.question}</p>}
        {line.quote && <p className="italic">“{line.quote}”</p>}
      </div>
    </div>
  );
}

/** A failure under the transcript, with its title. */
export function ErrorBox({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div role="alert" data-component="ChatErrorBox" className="mb-2 rounded-lg border p-2 text-sm">
      <strong className="block">{title}</strong>
      {children}
    </div>
  );
}

/** An e-mail reply the pursuit received, with a way to ask Pelloch for an answer to it. */
export function PursuitEmailReply({ reply, onDraft }: { reply: EmailReply; onDraft: () => void }) {
  return (
    <article
      data-component="PursuitEmailReply"
      data-reply-id={reply.id}
      className="flex flex-col gap-1 rounded-xl border p-3"
    >
      <p className="type-label-sm opacity-80">Email from {reply.sender}</p>
      {reply.subject && <p className="font-semibold">{reply.subject}</p>}
      <p className="whitespace-pre-wrap">{reply.text || "This email has no message text."}</p>
      <div>
        <button
          type="button"
          className="underline"
          data-affordance-id="pursuit.email-reply.draft"
          data-affordance-action="click"
          onClick={onDraft}
        >
          draft a reply
        </button>
      </div>
    </article>
  );
}
