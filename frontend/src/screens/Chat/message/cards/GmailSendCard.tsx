import { apiPath } from "../../../../lib/core/api";
import { Button } from "../../../../ui/Button";
import { CardFrame, CardLine, CardUnavailable } from "./CardFrame";
import { useCardRecord } from "../useCardRecord";

interface GmailSend {
  status?: string;
  content?: {
    to?: string[] | string;
    cc?: string[] | string;
    bcc?: string[] | string;
    subject?: string;
    body?: string;
  };
  account_label?: string;
}

const list = (value: string[] | string | undefined) =>
  (Array.isArray(value) ? value : value ? [value] : []).filter(Boolean).join(", ");

const STATUS_LINES: Record<string, string> = {
  sent: "Sent from your Gmail.",
  declined: "Not sent.",
  failed: "Gmail didn't confirm this send. Ask Pelloch to prepare it again.",
};

/** An e-mail Pelloch prepared, waiting for the user's word before it goes out from their Gmail. */
export function GmailSendCard({ sendId, to, subject }: { sendId: string; to: string[]; subject?: string }) {
  const base = apiPath`/api/pelloch/gmail/sends/${sendId}`;
  const card = useCardRecord<GmailSend>(base);
  if (card.loadFailed && !card.record)
    return <CardUnavailable component="PellochGmailSendCard">This email couldn&apos;t be opened.</CardUnavailable>;
  const send = card.record;
  const content = send?.content ?? {};
  const status = send?.status ?? "";
  const open = status === "pending" || status === "sending";
  const recipients = list(content.to) || to.join(", ");
  const fallback = "Gmail didn't confirm this email.";
  return (
    <CardFrame component="PellochGmailSendCard" data-status={status || undefined}>
      <p className="font-semibold">{content.subject ?? subject ?? ""}</p>
      {recipients && <p className="type-label-sm">To {recipients}</p>}
      {send?.account_label && <p className="type-label-sm">From {send.account_label}</p>}
      {list(content.cc) && <p className="type-label-sm">Cc {list(content.cc)}</p>}
      {list(content.bcc) && <p className="type-label-sm">Bcc {list(content.bcc)}</p>}
      {content.body && <p className="whitespace-pre-wrap">{content.body}</p>}
      {open && (
        <div className="flex gap-2">
          <Button
            size="sm"
            affordanceId="pelloch.gmail-send.send"
            disabled={card.busy || status === "sending"}
            onClick={() => void card.decide(`${base}/send`, { confirm: true }, fallback)}
          >
            Send
          </Button>
          <Button
            size="sm"
            variant="secondary"
            affordanceId="pelloch.gmail-send.decline"
            disabled={card.busy || status === "sending"}
            onClick={() => void card.decide(`${base}/decline`, {}, fallback)}
          >
            Don&apos;t send
          </Button>
        </div>
      )}
      {STATUS_LINES[status] && <CardLine>{STATUS_LINES[status]}</CardLine>}
      {card.error && <CardLine alert>{card.error}</CardLine>}
    </CardFrame>
  );
}
