import { useEffect, useState } from "react";
import { filledLinks, linkFields } from "../../../lib/onboarding";
import { prefersReducedMotion } from "../../../lib/shared/motion";

const SAMPLES = ["linkedin.com/in/marie-curie", "x.com/mariecurie", "mariecurie.com"] as const;
const SAMPLE_MS = 2_600;

/** Where people can find the new member: link fields that grow as they are filled. */
export function JoinLinksCard({ onDone }: { onDone: (links: string[]) => Promise<void> }) {
  const [values, setValues] = useState<string[]>([""]);
  const [sample, setSample] = useState(0);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (prefersReducedMotion()) return;
    const timer = setInterval(() => setSample((n) => (n + 1) % SAMPLES.length), SAMPLE_MS);
    return () => clearInterval(timer);
  }, []);

  const edit = (index: number, value: string) =>
    setValues((now) => {
      const next = now.map((v, i) => (i === index ? value : v));
      return next[next.length - 1]!.trim() ? [...next, ""] : next;
    });

  const finish = async (links: string[]) => {
    if (busy) return;
    setBusy(true);
    try {
      await onDone(links);
    } finally {
      setBusy(false);
    }
  };

  const field = "rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-2";
  return (
    <form
      data-component="JoinLinksCard"
      className="flex flex-col gap-3"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void finish(filledLinks(values));
      }}
    >
      <h2 className="type-heading-md">Where can people find you?</h2>
      <p className="type-body-md text-(--color-text-secondary)">
        Your LinkedIn, X or portfolio. Pelloch fills in your profile from them.
      </p>
      {values.map((value, index) => (
        <label key={index} className="flex flex-col gap-1">
          <span className="sr-only">Link {index + 1}</span>
          <input
            type="url"
            inputMode="url"
            className={field}
            placeholder={SAMPLES[sample]}
            value={value}
            onChange={(event) => edit(index, event.target.value)}
            onBlur={() => setValues(linkFields)}
          />
        </label>
      ))}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={busy}
          onClick={() => void finish([])}
          className="type-button-md rounded-md border border-(--color-border-default) px-4 py-2"
        >
          Skip
        </button>
        <button
          type="submit"
          disabled={busy}
          className="type-button-md rounded-md bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
        >
          {busy ? "Working" : "Continue"}
        </button>
      </div>
    </form>
  );
}
