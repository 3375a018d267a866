import { useState, type FormEvent } from "react";
import { linkProgrammePathAccount } from "../../../lib/public-pages";
import { signUpWithEmail } from "../../../lib/session";
import { FormError } from "./FormError";

export const PATH_PASSWORD_MIN = 8;

/** "Save your path & assessment": signs the applicant up and links the path to the account. */
export function PathSaveForm({ token, name }: { token: string; name: string }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState<null | { confirm: boolean }>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (password.length < PATH_PASSWORD_MIN) return setError("Password must be at least 8 characters.");
    setBusy(true);
    setError(null);
    const signup = await signUpWithEmail(email.trim(), password, name);
    if (!signup.success) {
      setBusy(false);
      return setError(signup.error || "Couldn't create your account. Try again.");
    }
    try {
      await linkProgrammePathAccount(token, email.trim());
      setSaved({ confirm: signup.needsVerification === true });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  if (saved)
    return (
      <div role="status" className="pub-section">
        <p className="pub-success">Saved to your Orrivale account.</p>
        <p>
          {saved.confirm
            ? "Check your email to confirm your account. Your path and Pelloch's read are waiting in your dashboard."
            : "Your path and Pelloch's read are in your dashboard. Pelloch just texted you - keep shaping it with him any time."}
        </p>
      </div>
    );
  return (
    <form className="pub-form" noValidate aria-labelledby="path-save-title" onSubmit={(e) => void submit(e)}>
      <h2 id="path-save-title" className="type-heading-md">
        Save your path &amp; assessment
      </h2>
      <label className="pub-field">
        <span>Email</span>
        <input type="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
      </label>
      <label className="pub-field">
        <span>Password</span>
        <input
          type="password"
          required
          autoComplete="new-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <button className="pub-button" type="submit" disabled={busy}>
        Save
      </button>
      <FormError text={error} />
    </form>
  );
}
