import { useState, type FormEvent } from "react";
import { redeemAccessCode, useSession } from "../lib/session";
import { Button } from "../ui/Button";
import { TextInput } from "../ui/fields/TextInput";

/** A signed-in account without access to the application: it is activated with an invite code. */
export function AccountActivation() {
  const session = useSession();
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = code.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed || busy) return;
    setBusy(true);
    setError(null);
    try {
      await redeemAccessCode(trimmed);
      await session.refresh();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : "Could not verify access code");
    } finally {
      setBusy(false);
    }
  };

  return (
    <main
      data-component="AccountActivation"
      className="flex min-h-screen items-center justify-center bg-(--color-background-primary) p-6"
    >
      <section
        data-component="AuthLayout"
        className="flex w-full max-w-md flex-col gap-5 rounded-2xl bg-(--color-surface-floating) p-8 shadow-lg"
      >
        <h1 className="type-heading-lg text-(--color-text-primary)">
          One step left, <em className="text-(--color-text-link) not-italic">activate your account.</em>
        </h1>
        <form data-component="AccessCodeForm" className="flex flex-col gap-3" onSubmit={(e) => void submit(e)}>
          <p className="type-body-md text-(--color-text-secondary)">Enter your invite code to activate this account.</p>
          <label className="type-label-md" htmlFor="access-code">
            Invite code
          </label>
          <TextInput
            id="access-code"
            value={code}
            placeholder="QVR-XXXX-XXXX-XXXX"
            autoComplete="one-time-code"
            autoCapitalize="characters"
            affordanceId="auth.access-code.input"
            onChange={(e) => setCode(e.target.value.toUpperCase())}
          />
          {error && (
            <p role="alert" data-component="AuthFeedback" className="type-body-sm text-(--color-state-error-default)">
              {error}
            </p>
          )}
          <Button type="submit" size="lg" disabled={busy || !trimmed} affordanceId="auth.access-code.submit">
            {busy ? "Checking…" : "Activate account"}
          </Button>
          <Button
            variant="link"
            size="inline"
            onClick={() => void session.signOut()}
            affordanceId="auth.access-code.other-account"
          >
            Use another account
          </Button>
        </form>
      </section>
    </main>
  );
}
