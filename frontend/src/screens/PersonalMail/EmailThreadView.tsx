import { useEffect, useState } from "react";
import { useMailRevision } from "../../lib/mail/arrivals";
import { loadMailThread, messageBody, replyTo, type MailThread, type ReplyDraft } from "../../lib/mail/personal-mail";
import { Button } from "../../ui/Button";

type Loaded = { state: "loading" } | { state: "failed" } | { state: "open"; thread: MailThread };

function when(timestamp: string): string {
  const at = Date.parse(timestamp);
  return Number.isFinite(at) ? new Date(at).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" }) : "";
}

/** An e-mail thread as plain text, each message with "Reply". */
export function EmailThreadView({
  threadId,
  ownAddress,
  onReply,
}: {
  threadId: string;
  ownAddress: string | null;
  onReply: (draft: ReplyDraft) => void;
}) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  // New mail may have joined the thread: it is read again whenever mail arrives.
  const revision = useMailRevision((s) => s.revision);
  useEffect(() => {
    const stop = new AbortController();
    setLoaded((l) => (l.state === "open" ? l : { state: "loading" }));
    loadMailThread(threadId, stop.signal).then(
      (thread) => setLoaded({ state: "open", thread }),
      () => !stop.signal.aborted && setLoaded({ state: "failed" }),
    );
    return () => stop.abort();
  }, [threadId, attempt, revision]);

  return (
    <section data-component="EmailThreadView" aria-label="Email conversation" className="flex flex-col gap-3">
      {loaded.state === "loading" && <p role="status">Loading conversation</p>}
      {loaded.state === "failed" && <p role="alert">This conversation couldn&apos;t load.</p>}
      {loaded.state === "open" && (
        <>
          <h3 className="type-heading-xs">{loaded.thread.subject || "Conversation"}</h3>
          <ol className="flex flex-col gap-3">
            {loaded.thread.messages.map((message) => (
              <li
                key={message.message_id}
                data-message-id={message.message_id}
                className="flex flex-col gap-1 rounded-lg border border-(--color-border-default) p-3"
              >
                <p className="type-body-sm font-medium">{message.from}</p>
                <p className="type-label-sm">To: {message.to.join(", ")}</p>
                <p className="type-label-sm">{when(message.timestamp)}</p>
                <p className="type-body-sm whitespace-pre-wrap">{messageBody(message)}</p>
                <div>
                  <Button
                    size="sm"
                    variant="secondary"
                    aria-label={`Reply to ${message.from}`}
                    onClick={() => onReply(replyTo(message, loaded.thread.subject, ownAddress))}
                  >
                    Reply
                  </Button>
                </div>
              </li>
            ))}
          </ol>
        </>
      )}
      <div>
        <Button size="sm" variant="ghost" onClick={() => setAttempt((a) => a + 1)}>
          Refresh
        </Button>
      </div>
    </section>
  );
}
