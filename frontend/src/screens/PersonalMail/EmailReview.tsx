/**
 * The review dialog over the chat for an e-mail draft or thread the address names. Opening it
 * takes `draft` and `thread` out of the address at once, keeping what they named open.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { searchWithout } from "../../lib/layout/query-overlays";
import { useMailRevision } from "../../lib/mail/arrivals";
import {
  loadMailDraft,
  loadMailStatus,
  type MailDraft,
  type MailStatus,
  type ReplyDraft,
} from "../../lib/mail/personal-mail";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";
import { EmailDraftEditor } from "./EmailDraftEditor";
import { EmailThreadView } from "./EmailThreadView";

export type MailTarget =
  { kind: "draft"; id: string } | { kind: "thread"; id: string } | { kind: "reply"; draft: ReplyDraft };

type Loaded =
  | { state: "loading" }
  | { state: "failed"; message: string }
  | { state: "open"; status: MailStatus; draft: MailDraft | null };

const PLAIN_ID = /^[A-Za-z0-9_-]{1,128}$/;

/** The draft or thread the address names, if any (a draft first). */
export function mailTargetOf(search: URLSearchParams): MailTarget | null {
  const draft = search.get("draft");
  if (draft && PLAIN_ID.test(draft)) return { kind: "draft", id: draft };
  const thread = search.get("thread");
  if (thread && PLAIN_ID.test(thread)) return { kind: "thread", id: thread };
  return null;
}

function ReviewBody({ target, onOpen }: { target: MailTarget; onOpen: (target: MailTarget) => void }) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [replyKey, setReplyKey] = useState(0);
  const draftId = target.kind === "draft" ? target.id : null;
  useEffect(() => {
    const stop = new AbortController();
    setLoaded({ state: "loading" });
    Promise.all([
      loadMailStatus(stop.signal).catch((e: unknown) => {
        throw new Error(e instanceof Error && e.message.trim() ? e.message : "Email couldn't load.");
      }),
      draftId
        ? loadMailDraft(draftId, stop.signal).catch(() => {
            throw new Error("This draft couldn't load.");
          })
        : Promise.resolve(null),
    ]).then(
      ([status, draft]) => setLoaded({ state: "open", status, draft }),
      (e: unknown) => !stop.signal.aborted && setLoaded({ state: "failed", message: (e as Error).message }),
    );
    return () => stop.abort();
  }, [draftId, attempt]);

  // Mail arrived: the status is read again (a mailbox made elsewhere shows), the draft stays as edited.
  const revision = useMailRevision((s) => s.revision);
  const seenRevision = useRef(revision);
  useEffect(() => {
    if (revision === seenRevision.current) return;
    seenRevision.current = revision;
    const stop = new AbortController();
    loadMailStatus(stop.signal).then(
      (status) => setLoaded((l) => (l.state === "open" ? { ...l, status } : l)),
      () => undefined,
    );
    return () => stop.abort();
  }, [revision]);

  if (loaded.state === "loading") return <p role="status">Opening email</p>;
  if (loaded.state === "failed")
    return (
      <div className="flex flex-col items-start gap-2">
        <p role="alert">{loaded.message}</p>
        <Button size="sm" variant="secondary" onClick={() => setAttempt((a) => a + 1)}>
          Try again
        </Button>
      </div>
    );
  const { status } = loaded;
  if (!status.available) return <p>Email isn&apos;t available yet.</p>;
  const setMailbox = (mailbox: MailStatus["mailbox"]) => setLoaded({ ...loaded, status: { ...status, mailbox } });
  const sent = (threadId: string | null) => {
    if (threadId) onOpen({ kind: "thread", id: threadId });
  };
  if (target.kind === "draft" && loaded.draft)
    return <EmailDraftEditor draft={loaded.draft} mailbox={status.mailbox} onMailbox={setMailbox} onSent={sent} />;
  if (target.kind === "reply")
    return (
      <EmailDraftEditor
        key={replyKey}
        draft={target.draft}
        mailbox={status.mailbox}
        onMailbox={setMailbox}
        onSent={sent}
      />
    );
  if (target.kind === "thread" && status.mailbox)
    return (
      <EmailThreadView
        threadId={target.id}
        ownAddress={status.mailbox.email}
        onReply={(draft) => {
          setReplyKey((k) => k + 1);
          onOpen({ kind: "reply", draft });
        }}
      />
    );
  return <p>This email isn&apos;t available in your account.</p>;
}

/** Opens over the chat while the address names a draft or thread, or the user opened one here. */
export function EmailReview() {
  const location = useLocation();
  const navigate = useNavigate();
  // What is open, and a key that changes with each opening (the first one keeps the key the
  // address's own opening was drawn with, so it is not loaded twice).
  const [opened, setOpened] = useState<{ target: MailTarget; key: number } | null>(null);
  const fromAddress = mailTargetOf(new URLSearchParams(location.search));

  useEffect(() => {
    if (!fromAddress) return;
    setOpened((prev) => ({ target: fromAddress, key: prev ? prev.key + 1 : 0 }));
    const search = searchWithout(new URLSearchParams(location.search), ["draft", "thread"]);
    void navigate(
      { pathname: location.pathname, search, hash: location.hash },
      { replace: true, state: location.state },
    );
    // Only a change of the address opens another one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.search]);

  const open = useCallback((next: MailTarget) => {
    setOpened((prev) => ({ target: next, key: (prev?.key ?? 0) + 1 }));
  }, []);
  const close = () => setOpened(null);
  const shown = opened?.target ?? fromAddress;
  if (!shown) return null;
  return (
    <Modal
      open
      onClose={close}
      id="email-review"
      title={shown.kind === "thread" ? "Email" : "Email draft"}
      footer={
        <Button size="sm" variant="ghost" onClick={close}>
          Back to conversation
        </Button>
      }
    >
      <div data-component="EmailReview" data-kind={shown.kind} className="flex flex-col gap-3">
        <ReviewBody key={opened?.key ?? 0} target={shown} onOpen={open} />
      </div>
    </Modal>
  );
}
