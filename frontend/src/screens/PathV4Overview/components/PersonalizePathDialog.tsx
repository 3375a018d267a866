import { useCallback, useEffect, useId, useState } from "react";
import { failureMessage } from "../../../lib/core/api-error";
import { loadPersonalization, personalizePath } from "../../../lib/paths/client";
import type { PersonalizationProposal } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";
import { Checkbox } from "../../../ui/fields/Checkbox";
import { TextArea } from "../../../ui/fields/TextArea";
import { Modal } from "../../../ui/overlays/Modal";

const AGAIN = "That didn't go through. Try again in a moment.";

/** The proposal's opening words: who planned it, and what the reading found. */
export function personalizeIntro(proposal: PersonalizationProposal): string {
  const who = proposal.author_name
    ? `${proposal.author_name} planned this for themselves.`
    : "This path was planned for someone else.";
  if (!proposal.has_reading && proposal.changes.length === 0)
    return `${who} I haven't seen enough of your learning yet to say what you can skip - tell me what you already know and I'll re-cut it around that.`;
  if (proposal.changes.length === 0)
    return `${who} Nothing in it needs cutting for you, but say what's off and I'll re-cut it.`;
  return `${who} Here's what I'd change for you.`;
}

/**
 * Re-cutting a taken-up path around what the reader already knows: the service's reading of the
 * plan against the reader's learning, every proposed change ticked, and a note. Sent, the path is
 * reworked and the overview follows the rework.
 */
export function PersonalizePathDialog({
  pathId,
  onClose,
  onSent,
}: {
  pathId: string;
  onClose: () => void;
  onSent: () => void;
}) {
  const [proposal, setProposal] = useState<PersonalizationProposal | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const [note, setNote] = useState("");
  const [sending, setSending] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const noteId = useId();

  const load = useCallback(() => {
    setLoadError(null);
    setProposal(null);
    loadPersonalization(pathId).then(
      (answer) => {
        setProposal(answer);
        setTicked(new Set(answer.changes.map((c) => c.id)));
      },
      (failure) => setLoadError(failureMessage(failure, "That read didn't come through. Try again in a moment.")),
    );
  }, [pathId]);
  useEffect(load, [load]);

  const canSend = !sending && proposal !== null && (ticked.size > 0 || note.trim() !== "");
  const send = async () => {
    if (!proposal || !canSend) return;
    setSending(true);
    setRefusal(null);
    try {
      const answer = await personalizePath(pathId, {
        known: proposal.known.map((k) => k.topic),
        gaps: proposal.gaps.map((g) => g.topic),
        changes: proposal.changes
          .filter((c) => ticked.has(c.id))
          .map(({ kind, title, reason }) => ({ kind, title, reason })),
        note: note.trim() || undefined,
      });
      if (answer.status !== "working") {
        setRefusal(answer.reason || AGAIN);
        return;
      }
      onSent();
      onClose();
    } catch (failure) {
      setRefusal(failureMessage(failure, AGAIN));
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal
      open
      onClose={onClose}
      id="personalize-path"
      title="Personalize this path"
      footer={
        proposal && (
          <Button disabled={!canSend} onClick={() => void send()}>
            {sending ? "Personalizing…" : "Personalize"}
          </Button>
        )
      }
    >
      <div data-component="PersonalizePathDialog" className="flex flex-col gap-4">
        {loadError ? (
          <div role="alert" className="flex flex-col gap-2">
            <p className="type-label-md">Couldn&apos;t read your path</p>
            <p className="type-body-sm">{loadError}</p>
            <div>
              <Button size="sm" variant="secondary" onClick={load}>
                Try again
              </Button>
            </div>
          </div>
        ) : !proposal ? (
          <p role="status" className="type-body-md">
            Reading this plan against what you already know…
          </p>
        ) : (
          <>
            <p className="type-body-md">{personalizeIntro(proposal)}</p>
            <div className="grid gap-4 sm:grid-cols-2">
              <section aria-labelledby={`${noteId}-known`}>
                <h3 id={`${noteId}-known`} className="type-label-md">
                  You already have this
                </h3>
                {proposal.known.length ? (
                  <ul className="type-body-sm flex flex-col gap-1">
                    {proposal.known.map((k) => (
                      <li key={k.topic}>{[k.topic, k.evidence, k.covered_by].filter(Boolean).join(" · ")}</li>
                    ))}
                  </ul>
                ) : (
                  <p className="type-body-sm">Nothing here you&apos;ve already shown me.</p>
                )}
              </section>
              <section aria-labelledby={`${noteId}-gaps`}>
                <h3 id={`${noteId}-gaps`} className="type-label-md">
                  You&apos;ll be picking up
                </h3>
                {proposal.gaps.length ? (
                  <ul className="type-body-sm flex flex-col gap-1">
                    {proposal.gaps.map((g) => (
                      <li key={g.topic}>{[g.topic, g.why].filter(Boolean).join(" · ")}</li>
                    ))}
                  </ul>
                ) : (
                  <p className="type-body-sm">Nothing here you&apos;re missing.</p>
                )}
              </section>
            </div>
            {proposal.changes.length > 0 && (
              <section aria-labelledby={`${noteId}-changes`} className="flex flex-col gap-2">
                <h3 id={`${noteId}-changes`} className="type-label-md">
                  So the plan changes like this
                </h3>
                {proposal.changes.map((change) => (
                  <Checkbox
                    key={change.id}
                    checked={ticked.has(change.id)}
                    onChange={(on) =>
                      setTicked((before) => {
                        const next = new Set(before);
                        if (on) next.add(change.id);
                        else next.delete(change.id);
                        return next;
                      })
                    }
                    label={`${change.kind === "drop" ? "Cut" : "Add"} ${change.title}`}
                    description={change.reason}
                  />
                ))}
              </section>
            )}
            <div className="flex flex-col gap-1">
              <label htmlFor={noteId} className="type-label-sm">
                Anything else to change
              </label>
              <TextArea id={noteId} rows={3} value={note} onChange={(event) => setNote(event.target.value)} />
              {!canSend && !sending && (
                <p className="type-body-xs text-(--color-text-secondary)">
                  Keep a change ticked, or tell me what to change.
                </p>
              )}
            </div>
            {refusal && (
              <div role="alert">
                <p className="type-label-sm">Not sent</p>
                <p className="type-body-sm">{refusal}</p>
              </div>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
