import { useEffect, useState } from "react";
import { loadMailDraft, loadMailStatus, type MailDraft, type MailStatus } from "../../lib/mail/personal-mail";
import { Button } from "../../ui/Button";
import { Modal } from "../../ui/overlays/Modal";
import { EmailDraftEditor } from "../PersonalMail/EmailDraftEditor";
import { EmailThreadView } from "../PersonalMail/EmailThreadView";

type Loaded =
  | { state: "loading" }
  | { state: "failed" }
  | { state: "open"; status: MailStatus; draft: MailDraft };

/** The e-mail draft a pursuit's address names, in a sheet over the workspace. */
export function PursuitEmailDraft({ draftId, onClose }: { draftId: string; onClose: () => void }) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [thread, setThread] = useState<string | null>(null);
  useEffect(() => {
    const stop = new AbortController();
    setLoaded({ state: "loading" });
    Promise.all([loadMailStatus(stop.signal), loadMailDraft(draftId, stop.signal)]).then(
      ([status, draft]) => !stop.signal.aborted && setLoaded(draft ? { state: "open", status, draft } : { state: "failed" }),
      () => !stop.signal.aborted && setLoaded({ state: "failed" }),
    );
    return () => stop.abort();
  }, [draftId]);

  let body;
  if (loaded.state === "loading") body = <p role="status">Opening your draft</p>;
  else if (loaded.state === "failed") body = <p role="alert">This draft couldn&apos;t be opened.</p>;
  else if (thread && loaded.status.mailbox)
    body = <EmailThreadView threadId={thread} ownAddress={loaded.status.mailbox.email} onReply={() => setThread(null)} />;
  else
    body = (
      <EmailDraftEditor
        draft={loaded.draft}
        mailbox={loaded.status.mailbox}
        onMailbox={(mailbox) => setLoaded({ ...loaded, status: { ...loaded.status, mailbox } })}
        onSent={(threadId) => threadId && setThread(threadId)}
      />
    );
  return (
    <Modal
      open
      onClose={onClose}
      id="pursuit-email-draft"
      title="Email draft"
      footer={
        <Button size="sm" variant="ghost" onClick={onClose}>
          Back to the pursuit
        </Button>
      }
    >
      <div data-component="PursuitEmailDraft">{body}</div>
    </Modal>
  );
}
