import { useState } from "react";
import { startPhoneSignIn, verifyPhoneCode } from "../../lib/session";
import { Button } from "../../ui/Button";
import { OtpRow } from "../../ui/fields/OtpRow";
import { TextInput } from "../../ui/fields/TextInput";
import { PhoneField } from "../../ui/phone/PhoneField";
import { formatPhone, isValidPhone } from "../../ui/phone/phone-number";

type Phase = "number" | "stranger" | "invite" | "code";

/** Log in or sign up with a phone number and a texted code. */
export function PhoneLoginStep({
  inviteCode,
  inviteRequired,
  onBack,
  onSignedIn,
}: {
  inviteCode: string | null;
  inviteRequired: boolean;
  onBack: () => void;
  onSignedIn: (created: boolean) => void;
}) {
  const [phase, setPhase] = useState<Phase>("number");
  const [phone, setPhone] = useState("");
  const [code, setCode] = useState(inviteCode ?? "");
  const [signup, setSignup] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  const send = async (asSignup: boolean, invite?: string) => {
    setBusy(true);
    setError(null);
    const answer = await startPhoneSignIn(phone, asSignup, invite ?? inviteCode ?? undefined);
    setBusy(false);
    if (answer.status === "error") return setError(answer.error);
    if (answer.status === "no_account") return setPhase("stranger");
    setSignup(asSignup || answer.signup);
    setPhase("code");
  };

  const verify = async (otp: string) => {
    setBusy(true);
    setError(null);
    const answer = await verifyPhoneCode(phone, otp, signup ? code || inviteCode || undefined : undefined);
    setBusy(false);
    if (answer.status === "error") {
      setError(answer.error);
      setAttempt((a) => a + 1);
      return;
    }
    onSignedIn(answer.created);
  };

  const shown = formatPhone(phone);
  return (
    <div data-component="PhoneLoginStep" className="flex flex-col gap-3">
      <h2 className="type-heading-sm">Continue with phone</h2>
      <p className="type-body-sm text-(--color-text-secondary)">Log in or sign up with your number.</p>
      {phase === "number" && (
        <>
          <label className="type-label-md">Phone number</label>
          <PhoneField
            value={phone}
            onChange={setPhone}
            onSubmit={() => isValidPhone(phone) && void send(false)}
            autoFocus
          />
          <Button size="lg" disabled={busy || !isValidPhone(phone)} onClick={() => void send(false)}>
            {busy ? "Sending…" : "Text me a code"}
          </Button>
        </>
      )}
      {phase === "stranger" && (
        <>
          <p className="type-body-md">No account is on {shown} yet.</p>
          <Button
            size="lg"
            disabled={busy}
            onClick={() => (inviteRequired && !inviteCode ? setPhase("invite") : void send(true))}
          >
            Sign up with this number
          </Button>
          <Button variant="ghost" onClick={() => setPhase("number")}>
            Different number
          </Button>
        </>
      )}
      {phase === "invite" && (
        <>
          <label className="type-label-md" htmlFor="phone-invite">
            Your invite code
          </label>
          <TextInput
            id="phone-invite"
            value={code}
            onChange={(e) => setCode(e.target.value.toUpperCase())}
            placeholder="QVR-XXXX-XXXX-XXXX"
          />
          <Button size="lg" disabled={busy || !code.trim()} onClick={() => void send(true, code.trim())}>
            {busy ? "Checking…" : "Continue"}
          </Button>
        </>
      )}
      {phase === "code" && (
        <>
          <p className="type-body-md">
            We texted a code to {shown}. {signup ? "Enter it to create your account." : "Enter it to sign in."}
          </p>
          <OtpRow resetKey={attempt} disabled={busy} invalid={!!error} onComplete={(otp) => void verify(otp)} />
          <div className="flex gap-2">
            <Button variant="ghost" size="sm" onClick={() => void send(signup)}>
              Send again
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setPhase("number")}>
              Different number
            </Button>
          </div>
        </>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
      <Button variant="link" size="inline" onClick={onBack}>
        Other login methods
      </Button>
    </div>
  );
}
