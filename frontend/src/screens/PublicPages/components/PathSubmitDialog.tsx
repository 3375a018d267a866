import { useState, type FormEvent } from "react";
import { isSubmittableEmail, submitProgrammePath } from "../../../lib/public-pages";
import { Modal } from "../../../ui/overlays/Modal";
import { FormError } from "./FormError";

/** "Lock it in.": the applicant's name, the phone from the conversation and an address. */
export function PathSubmitDialog({
  token,
  name: initialName,
  phone,
  onClose,
  onSubmitted,
}: {
  token: string;
  name: string;
  phone: string;
  onClose: () => void;
  onSubmitted: () => void;
}) {
  const [name, setName] = useState(initialName);
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ready = name.trim() !== "" && isSubmittableEmail(email) && !sending;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setSending(true);
    setError(null);
    const failure = await submitProgrammePath(token, name.trim(), email);
    setSending(false);
    if (failure) return setError(failure);
    onSubmitted();
  };

  return (
    <Modal open onClose={onClose} id="path-submit" title="Lock it in.">
      <form className="pub-form" onSubmit={(e) => void submit(e)}>
        <label className="pub-field">
          <span>Name</span>
          <input type="text" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="pub-field">
          <span>Phone</span>
          <input type="tel" value={phone} readOnly />
        </label>
        <label className="pub-field">
          <span>Email</span>
          <input type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <button className="pub-button" type="submit" disabled={!ready}>
          {sending ? "Submitting…" : "Submit application"}
        </button>
        <FormError text={error} />
      </form>
    </Modal>
  );
}
