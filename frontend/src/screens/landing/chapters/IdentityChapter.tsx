import { useState, type FormEvent } from "react";
import {
  ensureOnboarding,
  identityProblems,
  identitySaveError,
  saveIdentity,
  type IdentityProblems,
} from "../../../lib/onboarding";
import { PhoneField } from "../../../ui/phone/PhoneField";
import { ChapterCover } from "./ChapterCover";

export interface Identity {
  name: string;
  username: string;
  phone: string;
}

/** Saves on the onboarding session: the session's id. */
async function saveOnSession(identity: Identity): Promise<string> {
  const id = await ensureOnboarding();
  await saveIdentity(id, {
    name: identity.name,
    username: identity.username,
    ...(identity.phone ? { phone: identity.phone } : {}),
  });
  return id;
}

/**
 * The identity chapter: full name, handle and an optional phone, saved on the onboarding session;
 * or, for a member who came through an invite, name and handle saved by `save` on their profile.
 */
export function IdentityChapter({
  initial,
  onSaved,
  withPhone = true,
  save = saveOnSession,
}: {
  initial: Identity;
  onSaved: (sessionId: string, identity: Identity) => void;
  withPhone?: boolean;
  save?: (identity: Identity) => Promise<string>;
}) {
  const [identity, setIdentity] = useState(initial);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const problems: IdentityProblems = tried ? identityProblems(identity.name, identity.username) : {};

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setTried(true);
    const found = identityProblems(identity.name, identity.username);
    if (found.name || found.username || busy) return;
    setBusy(true);
    setError(null);
    try {
      const clean = {
        ...identity,
        name: identity.name.trim(),
        username: identity.username.trim().replace(/^@/, ""),
        phone: withPhone ? identity.phone : "",
      };
      onSaved(await save(clean), clean);
    } catch (e) {
      setError(identitySaveError(e));
    } finally {
      setBusy(false);
    }
  };

  const field = "rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-2";
  return (
    <div data-component="OnboardingSignupCard" className="flex gap-6">
      <form className="flex flex-1 flex-col gap-3" noValidate onSubmit={(e) => void submit(e)}>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">What's your full name?</span>
          <input
            className={field}
            placeholder="Marie Curie"
            value={identity.name}
            aria-invalid={!!problems.name}
            onChange={(e) => setIdentity((v) => ({ ...v, name: e.target.value }))}
          />
          {problems.name && <span className="type-body-sm text-(--color-state-error-strong)">{problems.name}</span>}
        </label>
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Your handle</span>
          <span className="flex items-center gap-1">
            <span aria-hidden>@</span>
            <input
              className={`${field} flex-1`}
              placeholder="orrivale"
              value={identity.username}
              aria-invalid={!!problems.username}
              onChange={(e) => setIdentity((v) => ({ ...v, username: e.target.value }))}
            />
          </span>
          {problems.username && (
            <span className="type-body-sm text-(--color-state-error-strong)">{problems.username}</span>
          )}
        </label>
        {withPhone && (
          <div className="flex flex-col gap-1">
            <span className="type-label-md">
              Your phone <span className="text-(--color-text-secondary)">(optional)</span>
            </span>
            <PhoneField value={identity.phone} onChange={(phone) => setIdentity((v) => ({ ...v, phone }))} />
          </div>
        )}
        <button
          type="submit"
          disabled={busy}
          className="type-button-md self-start rounded-md bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
        >
          {busy ? "Working" : "Continue"}
        </button>
        {error && (
          <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
            {error}
          </p>
        )}
      </form>
      <ChapterCover name={identity.name} />
    </div>
  );
}
