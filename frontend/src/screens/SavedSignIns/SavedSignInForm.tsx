/**
 * The form of one saved sign-in. The password lives only in this form's state while it is open;
 * it goes into the save request and nowhere else, and the form forgets it once saved.
 */
import { useId, useState, type FormEvent } from "react";
import { failureText } from "../../lib/integrations/texts";
import {
  draftComplete,
  saveSignIn,
  SAVE_FAILED,
  type CodeMethod,
  type SavedSignIn,
  type SignInDraft,
  type SignInOwner,
  type SignInRow,
} from "../../lib/integrations/sign-ins";
import { Button } from "../../ui/Button";
import { PasswordField } from "../../ui/fields/PasswordField";
import { TextInput } from "../../ui/fields/TextInput";

export interface SavedSignInFormProps {
  /** The row being added or changed; null for a new website. */
  row: SignInRow | null;
  owner: SignInOwner;
  /** Where the list lives (the user's own when absent). */
  base?: string;
  onSaved: (entry: SavedSignIn) => void;
  /** A second way out beside saving (the browser hand-off's "Sign in in the browser instead"). */
  cancel?: { label: string; onCancel: () => void };
}

const METHOD_CHOICES: Record<SignInOwner, Array<{ value: CodeMethod; label: string; detail: string }>> = {
  self: [
    { value: "text", label: "Ask me", detail: "When a code arrives by text or email, I'll ask you for it." },
    {
      value: "authenticator",
      label: "Authenticator app",
      detail: "I make the codes myself from the site's setup key.",
    },
  ],
  coach: [
    {
      value: "text",
      label: "Tell the group",
      detail: "When a code arrives by text, the coach stops and tells the group.",
    },
    {
      value: "authenticator",
      label: "Authenticator app",
      detail: "The coach makes the codes from the site's setup key.",
    },
  ],
};

export function SavedSignInForm({ row, owner, base, onSaved, cancel }: SavedSignInFormProps) {
  const ids = useId();
  const siteName = row?.label ?? null;
  const changing = !!row?.entry;
  const [draft, setDraft] = useState<SignInDraft>({
    website: row?.host ?? "",
    login: row?.entry?.login ?? "",
    password: "",
    code_method: row?.entry?.code_method ?? "text",
    authenticator_key: "",
  });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<SignInDraft>) => setDraft((d) => ({ ...d, ...patch }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!draftComplete(draft) || saving) return;
    setSaving(true);
    setError(null);
    try {
      const entry = await saveSignIn(draft, base);
      setDraft((d) => ({ ...d, password: "", authenticator_key: "" }));
      onSaved(entry);
    } catch (err) {
      setError(failureText(err, SAVE_FAILED));
    } finally {
      setSaving(false);
    }
  };

  const field = "flex flex-col gap-1.5";
  const caption = "type-body-sm text-(--color-text-secondary)";
  return (
    <form data-component="SavedSignInForm" className="flex flex-col gap-5" onSubmit={(e) => void submit(e)} noValidate>
      {!row && (
        <div className={field}>
          <label htmlFor={`${ids}-site`} className="type-label-md">
            Website
          </label>
          <TextInput
            id={`${ids}-site`}
            value={draft.website}
            onChange={(e) => set({ website: e.target.value })}
            placeholder="example.com"
            inputMode="url"
            autoComplete="off"
            aria-describedby={`${ids}-site-caption`}
          />
          <p id={`${ids}-site-caption`} className={caption}>
            The address you sign in at. The login is used there and nowhere else.
          </p>
        </div>
      )}
      <div className={field}>
        <label htmlFor={`${ids}-login`} className="type-label-md">
          {siteName ? `${siteName} email, phone or username` : "Email, phone or username"}
        </label>
        <TextInput
          id={`${ids}-login`}
          value={draft.login}
          onChange={(e) => set({ login: e.target.value })}
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
        />
      </div>
      <div className={field}>
        <label htmlFor={`${ids}-password`} className="type-label-md">
          Password
        </label>
        <PasswordField
          id={`${ids}-password`}
          foreign
          value={draft.password}
          onChange={(e) => set({ password: e.target.value })}
          aria-describedby={changing ? `${ids}-password-caption` : undefined}
        />
        {changing && (
          <p id={`${ids}-password-caption`} className={caption}>
            Type it again to save a change.
          </p>
        )}
      </div>
      <fieldset className={field}>
        <legend className="type-label-md mb-1.5">When {siteName ?? "it"} asks for a code</legend>
        {METHOD_CHOICES[owner].map((choice) => (
          <label key={choice.value} className="flex items-start gap-2">
            <input
              type="radio"
              name={`${ids}-method`}
              value={choice.value}
              checked={draft.code_method === choice.value}
              onChange={() => set({ code_method: choice.value })}
              className="mt-1"
            />
            <span>
              <span className="type-body-md block">{choice.label}</span>
              <span className={caption}>{choice.detail}</span>
            </span>
          </label>
        ))}
      </fieldset>
      {draft.code_method === "authenticator" && (
        <div className={field}>
          <label htmlFor={`${ids}-key`} className="type-label-md">
            Setup key
          </label>
          <PasswordField
            id={`${ids}-key`}
            foreign
            value={draft.authenticator_key}
            onChange={(e) => set({ authenticator_key: e.target.value })}
            aria-describedby={`${ids}-key-caption`}
          />
          <p id={`${ids}-key-caption`} className={caption}>
            {siteName ?? "The site"} shows this key when you add an authenticator app. Look for "Can't scan the QR
            code?" or "Enter a setup key".
          </p>
        </div>
      )}
      <p className={caption}>
        This login is locked with a key our servers can't use on their own. It's opened only to sign{" "}
        {owner === "coach" ? "the coach" : "you"} in to that site.
      </p>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-default)">
          {error}
        </p>
      )}
      <Button type="submit" disabled={!draftComplete(draft) || saving} affordanceId="sign-ins.form.save">
        {saving ? "Saving…" : "Save login"}
      </Button>
      {cancel && (
        <Button type="button" variant="ghost" disabled={saving} onClick={cancel.onCancel}>
          {cancel.label}
        </Button>
      )}
    </form>
  );
}
