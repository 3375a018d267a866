import { useRef, useState, type FormEvent } from "react";
import { confirmed, CONTACT_ADDRESS, postPublicForm } from "../../../lib/public-pages";

export const CAREER_ROLES = ["Social Media", "Growth Engineer", "Machine Learning", "Design", "Full-stack Engineer"];

/** The careers page's application form (anchor "#apply"). */
export function CareerApplicationForm() {
  const [fields, setFields] = useState({ name: "", email: "", role: "", links: "", introduction: "" });
  const [state, setState] = useState<"idle" | "sending" | "sent" | "failed">("idle");
  const inFlight = useRef(false);
  const set = (key: keyof typeof fields) => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [key]: e.target.value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (inFlight.current) return;
    inFlight.current = true;
    setState("sending");
    const answer = await postPublicForm("/api/career-applications", { ...fields, source: "careers" });
    inFlight.current = false;
    setState(confirmed(answer) ? "sent" : "failed");
  };

  if (state === "sent")
    return (
      <p id="apply" role="status" className="pub-success">
        Thanks for applying! Your application is with our team. We’ll be in touch if there’s a fit.
      </p>
    );
  return (
    <form id="apply" data-component="CareerApplicationForm" className="pub-form" onSubmit={(e) => void submit(e)}>
      <label className="pub-field">
        <span>Name</span>
        <input type="text" required maxLength={160} value={fields.name} onChange={set("name")} />
      </label>
      <label className="pub-field">
        <span>Email</span>
        <input type="email" required maxLength={320} value={fields.email} onChange={set("email")} />
      </label>
      <label className="pub-field">
        <span>Which role interests you?</span>
        <select required value={fields.role} onChange={set("role")}>
          <option value="" disabled>
            Select a role
          </option>
          {[...CAREER_ROLES, "General application"].map((r) => (
            <option key={r}>{r}</option>
          ))}
        </select>
      </label>
      <label className="pub-field">
        <span>Links to your work (optional)</span>
        <textarea maxLength={3000} value={fields.links} onChange={set("links")} />
      </label>
      <label className="pub-field">
        <span>What have you built, and what would you like to explore here?</span>
        <textarea required maxLength={5000} value={fields.introduction} onChange={set("introduction")} />
      </label>
      <button className="pub-button" type="submit" disabled={state === "sending"}>
        Apply
      </button>
      {state === "failed" && (
        <p role="alert" className="pub-error">
          We couldn’t save your application. Please try again, or email{" "}
          <a className="pub-link" href={`mailto:${CONTACT_ADDRESS}`}>
            {CONTACT_ADDRESS}
          </a>
        </p>
      )}
    </form>
  );
}
