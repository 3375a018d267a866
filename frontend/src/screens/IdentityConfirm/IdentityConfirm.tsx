/**
 * The onboarding step that asks "Is this you?": it waits for the service's public lookup of the
 * new user, shows what was found to confirm or reject, and otherwise asks for a few links. Every
 * way out calls `onDone`; the posts' errors never hold the user here.
 */
import { useEffect, useId, useState } from "react";
import {
  ABOUT_PLACEHOLDERS,
  confirmIdentity,
  LOW_CONFIDENCE,
  MAX_ABOUT,
  MAX_LINKS,
  PLACEHOLDER_MS,
  sendIdentityLinks,
  sourceKind,
  sourceLabel,
  waitForIdentity,
  type IdentitySeed,
  type LookupOutcome,
  type SourceKind,
} from "../../lib/integrations/identity";
import { serviceUrl } from "../../lib/core/links";
import { Button } from "../../ui/Button";
import { TextArea } from "../../ui/fields/TextArea";
import { TextInput } from "../../ui/fields/TextInput";
import { Icon } from "../../ui/icons/Icon";

export interface IdentityConfirmProps {
  /** The onboarding session; without one the step finishes at once. */
  session: string | null;
  onDone: () => void;
}

type Step = { kind: "looking" } | LookupOutcome | { kind: "links"; reason: "rejected" };

const SOURCE_ICON: Record<SourceKind, string> = {
  linkedin: "linkedin-logo",
  x: "x-logo",
  github: "github-logo",
  web: "globe",
};

const LINKS_LEAD: Record<"rejected" | "still_pending" | "not_found", string> = {
  rejected: "Sorry about that. Add a link or two and we will get it right.",
  still_pending:
    "Our search is taking longer than it should. Rather than keep you waiting, point us at yourself and we can be sure.",
  not_found: "Your name on its own was not enough to place you. Add a link or two and we can be sure.",
};

const ignore = (promise: Promise<unknown>) => promise.catch(() => undefined);

export function IdentityConfirm({ session, onDone }: IdentityConfirmProps) {
  const [step, setStep] = useState<Step>({ kind: "looking" });

  useEffect(() => {
    if (!session) {
      onDone();
      return;
    }
    const abort = new AbortController();
    void waitForIdentity(session, abort.signal).then((outcome) => outcome && setStep(outcome));
    return () => abort.abort();
    // The lookup runs once per session; `onDone` changing identity does not restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);

  if (!session) return null;
  return (
    <section
      data-component="IdentityConfirm"
      data-step={step.kind}
      className="mx-auto flex max-w-lg flex-col gap-4 p-6"
    >
      {step.kind === "looking" && <Looking />}
      {step.kind === "match" && (
        <Match
          seed={step.seed}
          onYes={() => {
            void ignore(confirmIdentity(session, true));
            onDone();
          }}
          onNo={() => {
            void ignore(confirmIdentity(session, false));
            setStep({ kind: "links", reason: "rejected" });
          }}
        />
      )}
      {step.kind === "links" && <Links session={session} reason={step.reason} onDone={onDone} />}
    </section>
  );
}

function Looking() {
  return (
    <div role="status" className="flex flex-col gap-3">
      <p className="type-kicker text-(--color-text-tertiary)">Before you start</p>
      <h1 className="type-heading-md">One moment</h1>
      <p className="type-body-md text-(--color-text-secondary)">
        Seeing what is publicly out there about you, so your first path starts where you actually are. You will see
        exactly what we found, and nothing is kept if it isn't you.
      </p>
      <p className="type-body-sm text-(--color-text-tertiary)">Looking you up</p>
    </div>
  );
}

function Match({ seed, onYes, onNo }: { seed: IdentitySeed; onYes: () => void; onNo: () => void }) {
  const unsure = seed.confidence < LOW_CONFIDENCE;
  const text =
    (unsure ? "We looked you up and could not place you with any confidence. " : "") +
    (seed.summary ?? "We found someone by your name online.") +
    " Confirming lets Pelloch pitch your path at the right level. Saying no is free, and nothing here is kept if it isn't you.";
  return (
    <>
      <h1 className="type-heading-md">{unsure ? "Did we find you?" : "Is this you?"}</h1>
      <p className="type-body-md text-(--color-text-secondary)">{text}</p>
      {seed.sources.length > 0 && (
        <ul className="flex flex-col gap-1.5">
          {seed.sources.slice(0, 3).map((source) => {
            const href = serviceUrl(source);
            return (
              <li key={source} className="flex items-center gap-2">
                <Icon name={SOURCE_ICON[sourceKind(source)]} size={16} aria-hidden />
                {href ? (
                  <a href={href} target="_blank" rel="noopener noreferrer" className="type-body-sm underline">
                    {sourceLabel(source)}
                  </a>
                ) : (
                  <span className="type-body-sm">{sourceLabel(source)}</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {seed.facts.length > 0 && (
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1">
          {seed.facts.map((fact, i) => (
            <div key={i} className="contents">
              <dt className="type-body-sm text-(--color-text-tertiary)">{fact.field}</dt>
              <dd className="type-body-sm">{fact.value}</dd>
            </div>
          ))}
        </dl>
      )}
      <div className="flex flex-wrap gap-2">
        <Button onClick={onYes}>Yes, this is me</Button>
        <Button variant="secondary" onClick={onNo}>
          This isn't me
        </Button>
      </div>
    </>
  );
}

function usePlaceholder(stopped: boolean): string {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    if (stopped || window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return;
    const timer = window.setInterval(() => setIndex((i) => (i + 1) % ABOUT_PLACEHOLDERS.length), PLACEHOLDER_MS);
    return () => window.clearInterval(timer);
  }, [stopped]);
  return ABOUT_PLACEHOLDERS[index]!;
}

function Links({ session, reason, onDone }: { session: string; reason: keyof typeof LINKS_LEAD; onDone: () => void }) {
  const ids = useId();
  const [links, setLinks] = useState<string[]>(() => Array.from({ length: MAX_LINKS }, () => ""));
  const [about, setAbout] = useState("");
  const [sending, setSending] = useState(false);
  const placeholder = usePlaceholder(about !== "");

  const send = async () => {
    setSending(true);
    await ignore(sendIdentityLinks(session, links, about));
    onDone();
  };

  return (
    <>
      <p className="type-kicker text-(--color-text-tertiary)">Point us at yourself</p>
      <h1 className="type-heading-md">Where can we find you?</h1>
      <p className="type-body-md text-(--color-text-secondary)">
        {LINKS_LEAD[reason]} Pelloch reads them once to see where you are starting from. All optional, and you can skip
        this entirely.
      </p>
      <div className="flex flex-col gap-2">
        {links.map((link, i) => (
          <TextInput
            key={i}
            aria-label={`Link ${i + 1}`}
            value={link}
            inputMode="url"
            placeholder={i === 0 ? "linkedin.com/in/you" : "Another link"}
            onChange={(e) => setLinks((all) => all.map((l, j) => (j === i ? e.target.value : l)))}
          />
        ))}
      </div>
      <label htmlFor={`${ids}-about`} className="type-label-md">
        Or just tell us
      </label>
      <TextArea
        id={`${ids}-about`}
        value={about}
        maxLength={MAX_ABOUT}
        placeholder={placeholder}
        onChange={(e) => setAbout(e.target.value)}
      />
      <div className="flex flex-wrap gap-2">
        <Button onClick={() => void send()} disabled={sending}>
          That's me
        </Button>
        <Button variant="ghost" onClick={onDone} disabled={sending}>
          Skip
        </Button>
      </div>
    </>
  );
}
