/**
 * The phone number: a number is verified by a code sent by text before it is saved, and can be
 * taken off the account. Shown as "+49 151 234 567 89"; only the user sees it.
 */
import { useEffect, useState } from "react";
import { apiFetch } from "../../lib/core/api";
import { errorMessageOf } from "../../lib/core/api-error";
import { readOwnProfile } from "../../lib/settings/own-profile";
import { cleanPhoneDraft, displayPhone, phoneDraftState } from "../../lib/settings/phone";
import { useSettingsSectionRevision } from "../../lib/stores/settings-changes";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import SurfaceCard from "../../ui/small/SurfaceCard";
import { PhoneVerificationStep } from "./components/PhoneVerificationStep";

interface Saved {
  number: string;
  verified: boolean;
}

/** The service's own words for a failed answer, when it gave any. */
async function serviceMessage(response: Response | null): Promise<string> {
  if (!response) return "";
  const message = await errorMessageOf(response).catch(() => "");
  return message === response.statusText ? "" : message;
}

export function PhoneNumberCard() {
  const [saved, setSaved] = useState<Saved | null>(null);
  const [draft, setDraft] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);

  const revision = useSettingsSectionRevision("phone");
  useEffect(() => {
    let alive = true;
    readOwnProfile()
      .then((profile) => {
        if (!alive) return;
        const number = profile.phone_number ?? "";
        setSaved({ number, verified: !!profile.phone_verified });
        setDraft(number);
      })
      .catch(() => alive && setSaved({ number: "", verified: false }));
    return () => {
      alive = false;
    };
  }, [revision]);

  const state = phoneDraftState(draft);
  const offerSend = state !== "empty" && !!saved && (draft !== saved.number || !saved.verified);

  const send = async () => {
    if (state === "empty") return setProblem("Enter a phone number.");
    if (state === "incomplete") return setProblem("That doesn't look like a complete phone number.");
    setBusy(true);
    setProblem(null);
    setNote(null);
    const answer = await apiFetch("/api/sms/verify/start", { method: "POST", json: { phone_number: draft } }).catch(
      () => null,
    );
    setBusy(false);
    if (answer?.ok) return setSentTo(draft);
    setProblem((await serviceMessage(answer)) || "That code didn't send. Try again.");
  };

  const remove = async () => {
    setBusy(true);
    setProblem(null);
    const answer = await apiFetch("/api/user-profile/phone", { method: "DELETE" }).catch(() => null);
    setBusy(false);
    if (!answer?.ok) return setProblem("That number didn't come off. Try again.");
    setSaved({ number: "", verified: false });
    setDraft("");
    setNote("No number on your account.");
  };

  return (
    <SurfaceCard title="Phone number" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-3">
        <p className="type-body-xs text-(--color-text-secondary)">(this is only visible to you)</p>
        {saved?.number && (
          <p role="status" className="type-body-sm">
            {displayPhone(saved.number)} {saved.verified ? "is verified." : "still needs verification."}
          </p>
        )}
        {note && !saved?.number && (
          <p role="status" className="type-body-sm">
            {note}
          </p>
        )}
        {sentTo ? (
          <PhoneVerificationStep
            number={sentTo}
            onVerified={() => {
              setSaved({ number: sentTo, verified: true });
              setDraft(sentTo);
              setSentTo(null);
            }}
            onSendAgain={send}
            onDifferentNumber={() => {
              setSentTo(null);
              setDraft("");
            }}
          />
        ) : (
          <form
            className="flex flex-col gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              void send();
            }}
          >
            <div className="flex flex-wrap gap-2">
              <TextInput
                aria-label="Phone number"
                type="tel"
                inputMode="tel"
                placeholder="+1 555 123 4567"
                value={draft}
                onChange={(e) => {
                  setDraft(cleanPhoneDraft(e.target.value));
                  setProblem(null);
                }}
                autoComplete="tel"
              />
              {offerSend && (
                <Button type="submit" size="sm" loading={busy} disabled={busy}>
                  Send verification code
                </Button>
              )}
              {saved?.number && (
                <Button type="button" variant="ghost" size="sm" disabled={busy} onClick={() => void remove()}>
                  Remove
                </Button>
              )}
            </div>
          </form>
        )}
        {problem && (
          <p role="alert" className="type-body-xs">
            {problem}
          </p>
        )}
      </div>
    </SurfaceCard>
  );
}
