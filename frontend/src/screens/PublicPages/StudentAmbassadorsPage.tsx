import { useState, type FormEvent } from "react";
import { confirmed, postPublicForm, usePageChrome } from "../../lib/public-pages";
import { PublicNav } from "./components/PublicNav";
import "./public-pages.css";
import { FormError } from "./components/FormError";

const EMPTY = {
  name: "",
  email: "",
  about_you: "",
  university: "",
  program: "",
  organizing_experience: "",
  learning_preference: "",
  learning_tools: "",
};
type Field = keyof typeof EMPTY;

const FIELDS: { key: Field; label: string; long?: boolean; max?: number; required?: boolean; type?: string }[] = [
  { key: "name", label: "Name", required: true },
  { key: "email", label: "Email", required: true, type: "email" },
  { key: "about_you", label: "Tell us a little about yourself (optional)", long: true, max: 3000 },
  { key: "university", label: "Which university would you like to host a group at?", max: 200, required: true },
  { key: "program", label: "What program and year are you in?", max: 200, required: true },
  { key: "organizing_experience", label: "Have you organized or hosted events before?", long: true, max: 3000 },
  { key: "learning_preference", label: "Do you find it easier to learn alone or with others?", long: true, max: 3000 },
  {
    key: "learning_tools",
    label: "What tools or resources do you currently use to learn? (optional)",
    long: true,
    max: 3000,
  },
];

export default function StudentAmbassadorsPage() {
  usePageChrome({ title: "Lead a Brevanto group | Orrivale", bodyClass: "marketing-ambassadors" });
  const [fields, setFields] = useState(EMPTY);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    setSending(true);
    setError(null);
    const answer = await postPublicForm("/api/student-ambassadors", { ...fields, source: "careers" });
    setSending(false);
    if (confirmed(answer)) return setDone(true);
    if (answer.kind === "answered" && answer.status === 429)
      return setError("Too many attempts today. Please try again tomorrow.");
    if (answer.kind === "answered" && answer.ok) return setError("We couldn’t confirm your signup. Please try again.");
    setError("We couldn’t save your signup. Please try again.");
  };

  return (
    <main data-component="StudentAmbassadorsPage" className="pub-page">
      <div className="pub-column">
        <PublicNav />
        <p className="pub-eyebrow">Student ambassadors</p>
        <h1 className="pub-heading">Lead a Brevanto group</h1>
        <p>
          Bring a small cohort together on your campus: people who each build something real over two weeks, side by
          side, with Pelloch guiding the way.
        </p>
        {done ? (
          <p role="status" className="pub-success">
            Thanks for your interest! We’ll email you about the student ambassador program and next steps.
          </p>
        ) : (
          <form className="pub-form" onSubmit={(e) => void submit(e)}>
            {FIELDS.map((f) => (
              <label key={f.key} className="pub-field">
                <span>{f.label}</span>
                {f.long ? (
                  <textarea
                    maxLength={f.max}
                    required={f.required}
                    value={fields[f.key]}
                    onChange={(e) => setFields((v) => ({ ...v, [f.key]: e.target.value }))}
                  />
                ) : (
                  <input
                    type={f.type ?? "text"}
                    maxLength={f.max}
                    required={f.required}
                    value={fields[f.key]}
                    onChange={(e) => setFields((v) => ({ ...v, [f.key]: e.target.value }))}
                  />
                )}
              </label>
            ))}
            <button className="pub-button" type="submit" disabled={sending}>
              Sign up
            </button>
            <FormError text={error} />
          </form>
        )}
      </div>
    </main>
  );
}
