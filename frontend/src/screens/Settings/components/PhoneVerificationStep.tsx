/** The code sent by text: typed as digits (at most 10), checked once it has at least 4. */
import { useState } from "react";
import { apiFetch } from "../../../lib/core/api";
import { displayPhone } from "../../../lib/settings/phone";
import { Button } from "../../../ui/Button";
import { TextInput } from "../../../ui/fields/TextInput";

const CODE_MAX = 10;
const CODE_MIN = 4;

export function PhoneVerificationStep({
  number,
  onVerified,
  onSendAgain,
  onDifferentNumber,
}: {
  number: string;
  onVerified: () => void;
  onSendAgain: () => Promise<void>;
  onDifferentNumber: () => void;
}) {
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const verify = async () => {
    if (code.length < CODE_MIN) return setProblem("Enter the verification code from the text message.");
    setBusy(true);
    setProblem(null);
    try {
      const answer = await apiFetch("/api/sms/verify/check", { method: "POST", json: { phone_number: number, code } });
      if (!answer.ok) throw new Error(String(answer.status));
      const body = (await answer.json()) as { success?: boolean; verified?: boolean; message?: string };
      if (body.success && body.verified) return onVerified();
      setProblem(body.message || "That verification code is not valid.");
    } catch {
      setProblem("That code couldn't be checked. Try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      data-component="PhoneVerificationStep"
      className="flex flex-col gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        void verify();
      }}
    >
      <p className="type-body-sm">We sent a code to {displayPhone(number)}. Enter it to verify and save this number.</p>
      <TextInput
        aria-label="Verification code"
        inputMode="numeric"
        autoComplete="one-time-code"
        value={code}
        onChange={(e) => {
          setCode(e.target.value.replace(/\D/g, "").slice(0, CODE_MAX));
          setProblem(null);
        }}
      />
      <div className="flex flex-wrap gap-2">
        <Button type="submit" size="sm" loading={busy} disabled={busy}>
          Verify and save
        </Button>
        <Button type="button" variant="secondary" size="sm" disabled={busy} onClick={() => void onSendAgain()}>
          Send again
        </Button>
        <Button type="button" variant="ghost" size="sm" disabled={busy} onClick={onDifferentNumber}>
          Use a different number
        </Button>
      </div>
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
    </form>
  );
}
