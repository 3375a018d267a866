import { useEffect, useState, type FormEvent } from "react";
import { codePreviewOnce } from "../../lib/communities";
import { dropHeldCodeUnless, holdInviteCode } from "../../lib/session/pending-join";
import type { EmailSignup } from "../../lib/session";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import { Spinner } from "../../ui/Spinner";
import { BrandMark } from "../../ui/Surfaces";

export interface InviteCommunity {
  name: string;
  icon_url?: string | null;
}

/** The community an invite address leads to; a found one is held for after sign-in. */
export function useInviteCommunity(code: string | null): InviteCommunity | null {
  const [community, setCommunity] = useState<InviteCommunity | null>(null);
  useEffect(() => {
    if (!code) return;
    let alive = true;
    codePreviewOnce(code)
      .then((found) => {
        if (!found) return dropHeldCodeUnless(code);
        holdInviteCode(code);
        if (alive) setCommunity({ name: found.name, icon_url: found.iconUrl });
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [code]);
  return community;
}

/** The invite step: a code redeems the way to sign-up. */
export function InviteGate({
  signup,
  community,
  initialCode,
  onRedeemed,
  onLogIn,
}: {
  signup: EmailSignup;
  community: InviteCommunity | null;
  initialCode: string | null;
  onRedeemed: () => void;
  onLogIn: () => void;
}) {
  const [code, setCode] = useState(initialCode ?? "");
  const [busy, setBusy] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    const ok = await signup.redeemInvite(code);
    setBusy(false);
    if (ok) onRedeemed();
  };
  return (
    <section
      data-component="InviteGate"
      className="flex w-[380px] max-w-full flex-col gap-4 rounded-2xl bg-(--color-surface-floating) p-6 shadow-xl"
    >
      <BrandMark size={28} />
      <div
        role="group"
        aria-label="Log in or sign up"
        className="flex rounded-lg bg-(--color-background-tertiary) p-0.5"
      >
        <button
          type="button"
          aria-pressed={false}
          onClick={onLogIn}
          className="type-button-sm flex-1 rounded-md py-1.5"
        >
          Log in
        </button>
        <button
          type="button"
          aria-pressed
          className="type-button-sm flex-1 rounded-md bg-(--color-surface-floating) py-1.5"
        >
          Sign up
        </button>
      </div>
      {community ? (
        <>
          {community.icon_url && <img src={community.icon_url} alt="" width={48} height={48} className="rounded-lg" />}
          <h2 className="type-heading-sm">Join {community.name}</h2>
          <p className="type-body-sm text-(--color-text-secondary)">You're invited to {community.name} on Orrivale.</p>
        </>
      ) : (
        <>
          <h2 className="type-heading-sm">Enter your invite</h2>
          <p className="type-body-sm text-(--color-text-secondary)">Orrivale is invite-only right now.</p>
        </>
      )}
      <form className="flex flex-col gap-3" onSubmit={(e) => void submit(e)}>
        <label className="type-label-md" htmlFor="invite-code">
          Invite code
        </label>
        <TextInput
          id="invite-code"
          value={code}
          placeholder="QVR-XXXX-XXXX-XXXX"
          onChange={(e) => setCode(e.target.value.toUpperCase())}
        />
        {signup.error && (
          <p role="alert" className="type-body-sm text-(--color-state-error-default)">
            {signup.error}
          </p>
        )}
        <Button type="submit" size="lg" disabled={busy}>
          {busy ? <Spinner size="sm" label="Checking" /> : "Continue"}
        </Button>
      </form>
    </section>
  );
}
