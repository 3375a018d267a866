import { useEffect, useState } from "react";
import { generateShareLink, revokeShareLink, shareLinkFor } from "../../../lib/paths/sharing";
import { Button } from "../../../ui/Button";
import { copyText, COPIED_MS } from "../../../ui/markdown/copy";
import { Modal } from "../../../ui/overlays/Modal";
import { PhoneSheet } from "../../../ui/overlays/PhoneSheet";

type Busy = "idle" | "making" | "revoking";

/** What a share link is made for: a learning path or a pursuit. */
export interface ShareSubject {
  id: string;
  kind: "path" | "pursuit";
  title: string;
  share_token?: string | null;
  /** Its lessons or waypoints, when known. */
  count?: number;
}

const nouns = (kind: ShareSubject["kind"]) =>
  kind === "path"
    ? { label: "Path", short: "path", long: "learning path", item: "checkpoint" }
    : { label: "Pursuit", short: "pursuit", long: "pursuit", item: "waypoint" };

/**
 * A private link to a path or pursuit: made, copied, sent on through the system's share sheet
 * (phones) and revoked. One that already has a token shows its link at once, without a request.
 */
export function ShareLinkDialog({
  path,
  open,
  onClose,
  onChanged,
  phone = false,
}: {
  path: ShareSubject;
  open: boolean;
  onClose: () => void;
  /** The owner page reads the path again (its token changed). */
  onChanged: () => void;
  phone?: boolean;
}) {
  const noun = nouns(path.kind);
  const [link, setLink] = useState<string | null>(() => shareLinkFor(path.share_token));
  const [busy, setBusy] = useState<Busy>("idle");
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!open) return;
    setLink(shareLinkFor(path.share_token));
    setError(null);
    setCopied(false);
    // The token is read each time the sheet opens, not while it stays open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(t);
  }, [copied]);

  const make = () => {
    setBusy("making");
    setError(null);
    generateShareLink(path.id).then(
      (url) => {
        setBusy("idle");
        setLink(url);
        onChanged();
      },
      () => {
        setBusy("idle");
        setError("Failed to generate share link.");
      },
    );
  };
  const revoke = () => {
    setBusy("revoking");
    setError(null);
    revokeShareLink(path.id).then(
      () => {
        setBusy("idle");
        setLink(null);
        onChanged();
      },
      () => {
        setBusy("idle");
        setError("Failed to revoke share link.");
      },
    );
  };
  const copy = async () => {
    if (!link) return;
    if (await copyText(link)) {
      setCopied(true);
      setError(null);
    } else setError("Failed to copy to clipboard.");
  };
  const canSend = phone && typeof navigator !== "undefined" && typeof navigator.share === "function";
  const send = () => {
    if (!link) return;
    navigator.share({ title: path.title, url: link }).catch((e: unknown) => {
      // Closing the system sheet is not a failure.
      if (e instanceof DOMException && e.name === "AbortError") return;
      setError("Couldn't open the share sheet.");
    });
  };

  const body = (
    <div data-component="ShareLinkDialog" className="flex flex-col gap-3">
      {!phone && (
        <div>
          <p className="type-label-sm text-(--color-text-secondary) uppercase">{noun.label}</p>
          <p className="type-label-lg">{path.title}</p>
          {path.count !== undefined && (
            <p className="type-body-sm text-(--color-text-secondary)">
              {path.count} {noun.item}
              {path.count === 1 ? "" : "s"}
            </p>
          )}
        </div>
      )}
      {link ? (
        <>
          <input
            readOnly
            aria-label="Share link"
            value={link}
            onFocus={(e) => e.currentTarget.select()}
            className="type-body-sm w-full rounded-lg border border-(--color-divider-subtle) bg-(--color-surface-raised) px-3 py-2"
          />
          <p className="type-body-sm text-(--color-text-secondary)">
            {phone
              ? `Anyone with this link and an Orrivale account can read this ${noun.short} and take it up.`
              : `Anyone with this link and an Orrivale account can view and clone this ${noun.long}.`}
          </p>
          <div className="flex flex-wrap gap-2">
            <Button onClick={() => void copy()} data-affordance-id="path.share.copy" data-affordance-action="click">
              {copied ? "Copied" : phone ? "Copy link" : "Copy"}
            </Button>
            {canSend && (
              <Button variant="secondary" onClick={send}>
                Send it on
              </Button>
            )}
            <Button variant="ghost" onClick={revoke} disabled={busy !== "idle"}>
              {busy === "revoking" ? "Revoking…" : "Revoke link"}
            </Button>
          </div>
        </>
      ) : (
        <>
          <p className="type-body-sm">
            {phone
              ? `A private link for the people you choose. Anyone who opens it with an Orrivale account can read the ${noun.short} and take it up as their own.`
              : `Generate a private link to share this ${noun.long} with specific people. Recipients must have an Orrivale account to view and clone it.`}
          </p>
          <Button className="self-start" onClick={make} disabled={busy !== "idle"}>
            {busy === "making"
              ? phone
                ? "Making the link…"
                : "Generating…"
              : phone
                ? "Make a share link"
                : "Generate share link"}
          </Button>
        </>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
    </div>
  );

  if (phone) {
    return (
      <PhoneSheet open={open} onClose={onClose} title={`Share this ${noun.short}`}>
        <div className="px-2">{body}</div>
      </PhoneSheet>
    );
  }
  return (
    <Modal open={open} onClose={onClose} id={`${path.kind}-share`} title={path.kind === "path" ? "Share learning path" : "Share pursuit"}>
      {body}
    </Modal>
  );
}
