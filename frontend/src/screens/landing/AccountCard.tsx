import { useState, type FormEvent, type ReactNode } from "react";
import {
  requestPasswordReset,
  signInWithEmail,
  startGoogleSignIn,
  startXSignIn,
  updatePasswordAndSignIn,
  type EmailSignup,
} from "../../lib/session";
import { Button } from "../../ui/Button";
import { PasswordField } from "../../ui/fields/PasswordField";
import { TextInput } from "../../ui/fields/TextInput";
import { Spinner } from "../../ui/Spinner";
import { BrandMark } from "../../ui/Surfaces";
import { PhoneLoginStep } from "./PhoneLoginStep";

export type AccountMode = "login" | "signup" | "forgot" | "recovery" | "phone";

const Alert = ({ children }: { children: ReactNode }) => (
  <p role="alert" className="type-body-sm text-(--color-state-error-default)">
    {children}
  </p>
);

function Done() {
  return (
    <div className="flex flex-col items-center gap-2 py-6 text-center">
      <p className="type-heading-md">You're in ✨</p>
      <p className="type-body-sm text-(--color-text-secondary)">Opening your plan…</p>
    </div>
  );
}

/** The account card: log in, sign up, forgotten password, new password, phone. */
export function AccountCard({
  mode,
  setMode,
  signup,
  inviteCode,
  communityName,
  onSignedIn,
  onNeedInvite,
}: {
  mode: AccountMode;
  setMode: (mode: AccountMode) => void;
  signup: EmailSignup;
  inviteCode: string | null;
  communityName: string | null;
  onSignedIn: (created: boolean) => void;
  onNeedInvite: () => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  const [expired, setExpired] = useState(false);
  const [done, setDone] = useState(false);
  const redeemed = signup.redeemedCode ?? inviteCode;

  const switchTo = (next: AccountMode) => {
    setError(null);
    if (next === "signup" && signup.inviteRequired && !redeemed) return onNeedInvite();
    setMode(next);
  };

  const logIn = async (event: FormEvent) => {
    event.preventDefault();
    if (!password) return setError("Enter your password.");
    setBusy(true);
    setError(null);
    const result = await signInWithEmail(email.trim(), password);
    setBusy(false);
    if (!result.success) return setError(result.error ?? "That didn't work - check your details and try again.");
    onSignedIn(false);
  };

  const forgot = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    const result = await requestPasswordReset(email.trim());
    setBusy(false);
    if (!result.success) return setError(result.error ?? "Could not send the reset email - try again.");
    setSent(email.trim());
  };

  const recover = async (event: FormEvent) => {
    event.preventDefault();
    if (password.length < 6) return setError("Password must be at least 6 characters.");
    setBusy(true);
    setError(null);
    const result = await updatePasswordAndSignIn(password);
    setBusy(false);
    if (result.status === "signed-in") {
      setDone(true);
      return onSignedIn(false);
    }
    if (result.status === "sign-in-required") {
      setNotice("Password updated. Log in with your new password.");
      setPassword("");
      return setMode("login");
    }
    if (/session|expir/i.test(result.error)) {
      setExpired(true);
      return setError("That reset link has expired. Request a fresh one and try again.");
    }
    setError(result.error || "That didn't work - try again.");
  };

  const oauth = (start: (code?: string) => void) => () => start(redeemed ?? undefined);
  const showSwitch = mode === "login" || mode === "signup";

  let body: ReactNode;
  if (done || signup.state === "confirmed") body = <Done />;
  else if (mode === "phone")
    body = (
      <PhoneLoginStep
        inviteCode={redeemed}
        inviteRequired={signup.inviteRequired}
        onBack={() => setMode("login")}
        onSignedIn={onSignedIn}
      />
    );
  else if (mode === "signup" && signup.state === "awaiting-confirm")
    body = (
      <div className="flex flex-col items-center gap-3 text-center">
        <Spinner size="lg" label="Waiting for the confirmation" />
        <h2 className="type-heading-sm">Check your inbox</h2>
        <p className="type-body-sm text-(--color-text-secondary)">
          We sent a confirmation link to {email.trim()}. Click it - this window continues by itself.
        </p>
        <Button variant="ghost" onClick={() => signup.cancel()}>
          Go back
        </Button>
      </div>
    );
  else if (mode === "signup")
    body = (
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => (e.preventDefault(), void signup.submit(name, email, password))}
      >
        <h2 className="type-heading-sm">Create your account</h2>
        <p className="type-body-sm text-(--color-text-secondary)">
          {communityName ? `Then you're in ${communityName}.` : "Tell Pelloch your goal and it builds a path for you."}
        </p>
        {redeemed && <p className="type-meta-md text-(--color-text-secondary)">Redeemed invite code {redeemed}</p>}
        <Button variant="secondary" size="lg" onClick={oauth(startGoogleSignIn)}>
          Continue with Google
        </Button>
        <Button variant="secondary" size="lg" onClick={oauth(startXSignIn)}>
          Continue with X
        </Button>
        <TextInput
          aria-label="Name"
          placeholder="Your name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          autoComplete="name"
        />
        <TextInput
          aria-label="Email"
          type="email"
          placeholder="you@example.com"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          autoComplete="email"
        />
        <PasswordField
          aria-label="Password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          autoComplete="new-password"
        />
        {signup.error && <Alert>{signup.error}</Alert>}
        <Button type="submit" size="lg" disabled={signup.state === "submitting"}>
          {signup.state === "submitting" ? "Creating…" : "Create account"}
        </Button>
      </form>
    );
  else if (mode === "forgot")
    body = sent ? (
      <div className="flex flex-col gap-3">
        <h2 className="type-heading-sm">Check your inbox</h2>
        <p className="type-body-sm text-(--color-text-secondary)">
          If an account exists for {sent}, a reset link is on its way.
        </p>
        <Button variant="link" size="inline" onClick={() => (setSent(null), setMode("login"))}>
          Back to log in
        </Button>
      </div>
    ) : (
      <form className="flex flex-col gap-3" onSubmit={(e) => void forgot(e)}>
        <h2 className="type-heading-sm">Reset your password</h2>
        <p className="type-body-sm text-(--color-text-secondary)">We'll email you a link to set a new one.</p>
        <TextInput aria-label="Email" type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        {error && <Alert>{error}</Alert>}
        <Button type="submit" size="lg" disabled={busy || !email.trim()}>
          {busy ? "Sending…" : "Send reset link"}
        </Button>
      </form>
    );
  else if (mode === "recovery")
    body = (
      <form className="flex flex-col gap-3" onSubmit={(e) => void recover(e)}>
        <h2 className="type-heading-sm">Set a new password</h2>
        <p className="type-body-sm text-(--color-text-secondary)">You'll be signed in right after.</p>
        <PasswordField
          aria-label="New password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          autoComplete="new-password"
        />
        {error && <Alert>{error}</Alert>}
        {expired && (
          <Button variant="link" size="inline" onClick={() => (setExpired(false), setError(null), setMode("forgot"))}>
            Request a new reset link
          </Button>
        )}
        <Button type="submit" size="lg" disabled={busy}>
          {busy ? "Saving…" : "Save password"}
        </Button>
      </form>
    );
  else
    body = (
      <form className="flex flex-col gap-3" onSubmit={(e) => void logIn(e)}>
        <h2 className="type-heading-sm">Welcome back</h2>
        <p className="type-body-sm text-(--color-text-secondary)">Log in to pick up your path.</p>
        {notice && <p className="type-body-sm text-(--color-state-success-default)">{notice}</p>}
        <Button variant="secondary" size="lg" onClick={oauth(startGoogleSignIn)}>
          Continue with Google
        </Button>
        <Button variant="secondary" size="lg" onClick={oauth(startXSignIn)}>
          Continue with X
        </Button>
        <Button variant="secondary" size="lg" onClick={() => setMode("phone")}>
          Continue with phone
        </Button>
        <p className="type-meta-md text-center text-(--color-text-tertiary)">or</p>
        <TextInput
          aria-label="Email"
          type="email"
          placeholder="you@example.com"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          autoComplete="email"
        />
        <PasswordField aria-label="Your password" value={password} onChange={(e) => setPassword(e.target.value)} />
        {error && <Alert>{error}</Alert>}
        <Button type="submit" size="lg" disabled={busy}>
          {busy ? "Logging in…" : "Continue"}
        </Button>
        <Button variant="link" size="inline" onClick={() => (setError(null), setMode("forgot"))}>
          Forgot password?
        </Button>
      </form>
    );

  return (
    <section
      data-component="OnboardingAuthCard"
      data-mode={mode}
      className="flex w-[380px] max-w-full flex-col gap-4 rounded-2xl bg-(--color-surface-floating) p-6 shadow-xl"
    >
      <BrandMark size={28} />
      {showSwitch && !done && signup.state !== "awaiting-confirm" && (
        <div
          role="group"
          aria-label="Log in or sign up"
          className="flex rounded-lg bg-(--color-background-tertiary) p-0.5"
        >
          {(["login", "signup"] as const).map((m) => (
            <button
              key={m}
              type="button"
              aria-pressed={mode === m}
              onClick={() => switchTo(m)}
              className="type-button-sm flex-1 rounded-md py-1.5 aria-pressed:bg-(--color-surface-floating)"
            >
              {m === "login" ? "Log in" : "Sign up"}
            </button>
          ))}
        </div>
      )}
      {body}
    </section>
  );
}
