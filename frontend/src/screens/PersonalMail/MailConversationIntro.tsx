import { useEffect, useState } from "react";
import { failureMessage } from "../../lib/core/api-error";
import { useMailRevision } from "../../lib/mail/arrivals";
import { createMailbox, loadMailStatus, type MailStatus } from "../../lib/mail/personal-mail";
import { Button } from "../../ui/Button";

type Loaded = { state: "loading" } | { state: "failed"; message: string } | { state: "open"; status: MailStatus };

/** The empty conversation in mail mode: what the mail view is for, and the user's address. */
export function MailConversationIntro() {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [creating, setCreating] = useState(false);
  const [createError, setCreateError] = useState<string | null>(null);
  // The address may have changed elsewhere: the status is read again whenever mail arrives.
  const revision = useMailRevision((s) => s.revision);
  useEffect(() => {
    const stop = new AbortController();
    loadMailStatus(stop.signal).then(
      (status) => setLoaded({ state: "open", status }),
      (e: unknown) =>
        !stop.signal.aborted && setLoaded({ state: "failed", message: failureMessage(e, "Email couldn't load.") }),
    );
    return () => stop.abort();
  }, [revision]);

  const create = async () => {
    if (creating || loaded.state !== "open") return;
    setCreating(true);
    setCreateError(null);
    try {
      const mailbox = await createMailbox();
      setLoaded({ state: "open", status: { ...loaded.status, mailbox } });
    } catch (failure) {
      setCreateError(failureMessage(failure, "Your address couldn't be created."));
    } finally {
      setCreating(false);
    }
  };

  return (
    <div data-component="MailConversationIntro" className="flex flex-col items-center gap-2 text-center">
      <h2 className="type-heading-sm">Your email, with Pelloch</h2>
      <p>Ask about a reply, catch up on what matters, or work on a draft together.</p>
      {loaded.state === "loading" && <p role="status">Loading your email address</p>}
      {loaded.state === "failed" && <p role="alert">{loaded.message}</p>}
      {loaded.state === "open" &&
        (!loaded.status.available ? (
          <p>Email isn&apos;t available yet.</p>
        ) : loaded.status.mailbox ? (
          <p data-part="mail-address" className="font-medium">
            {loaded.status.mailbox.email}
          </p>
        ) : (
          <Button size="sm" disabled={creating} onClick={() => void create()}>
            {creating ? "Creating your address…" : "Create my email address"}
          </Button>
        ))}
      {createError && <p role="alert">{createError}</p>}
    </div>
  );
}
