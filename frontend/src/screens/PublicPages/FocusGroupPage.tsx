import { useState, type FormEvent } from "react";
import {
  AI_TOOLS_ASKED,
  FOCUS_GROUP_TIMEOUT_MS,
  FOCUS_GROUP_TIMEZONE,
  focusGroupProblem,
  newSubmissionId,
  postPublicForm,
  readFocusGroupAnswer,
  usePageChrome,
} from "../../lib/public-pages";
import { Modal } from "../../ui/overlays/Modal";
import { AvailabilityGrid } from "./components/AvailabilityGrid";
import { ChoiceGroup } from "./components/ChoiceGroup";
import { PublicNav } from "./components/PublicNav";
import "./public-pages.css";
import { FormError } from "./components/FormError";

const GROUP_TYPES = ["School", "Work", "Hobby", "Community / volunteering", "Other"];
const GROUP_SIZES = ["2–3", "4–6", "7–12", "13+", "It varies"];
const CHALLENGES = [
  "Finding a time to meet",
  "Planning the work",
  "Knowing who owns what",
  "Keeping track of progress",
  "Finding information",
  "Making decisions together",
  "Following up with people",
  "Switching between tools",
  "Other",
];
const AI_USE = ["Regularly", "Sometimes", "Tried them", "No", "Not sure"];

const TEXTS = {
  name: "",
  email: "",
  about_you: "",
  group_other: "",
  software: "",
  communities: "",
  ai_tools: "",
  recent_example: "",
  availability_notes: "",
  dietary: "",
  accessibility: "",
};

function Field({
  label,
  value,
  onChange,
  long,
  max,
  type = "text",
  required,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  long?: boolean;
  max?: number;
  type?: string;
  required?: boolean;
}) {
  return (
    <label className="pub-field">
      <span>{label}</span>
      {long ? (
        <textarea maxLength={max} required={required} value={value} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input
          type={type}
          maxLength={max}
          required={required}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </label>
  );
}

export default function FocusGroupPage() {
  usePageChrome({ title: "Join a focus group | Orrivale", bodyClass: "marketing-focus-group" });
  // One id for this page load: a retried submit is the same signup.
  const [submissionId] = useState(newSubmissionId);
  const [texts, setTexts] = useState(TEXTS);
  const [groupTypes, setGroupTypes] = useState<string[]>([]);
  const [groupSize, setGroupSize] = useState<string[]>([]);
  const [challenges, setChallenges] = useState<string[]>([]);
  const [aiUse, setAiUse] = useState<string[]>([]);
  const [availability, setAvailability] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [thanksOpen, setThanksOpen] = useState(false);
  const text = (key: keyof typeof TEXTS) => ({
    value: texts[key],
    onChange: (v: string) => setTexts((t) => ({ ...t, [key]: v })),
  });
  const asksTools = AI_TOOLS_ASKED.has(aiUse[0] ?? "");

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    const problem = focusGroupProblem({ groupTypes, availability, challenges });
    if (problem) return setError(problem);
    setSending(true);
    setError(null);
    const answer = await postPublicForm(
      "/api/focus-group",
      {
        submission_id: submissionId,
        name: texts.name,
        email: texts.email,
        about_you: texts.about_you,
        timezone: FOCUS_GROUP_TIMEZONE,
        group_types: groupTypes,
        group_other: groupTypes.includes("Other") ? texts.group_other : "",
        group_size: groupSize[0] ?? "",
        software: texts.software,
        communities: texts.communities,
        ai_use: aiUse[0] ?? "",
        ai_tools: asksTools ? texts.ai_tools : "",
        challenges,
        recent_example: texts.recent_example,
        availability,
        availability_notes: texts.availability_notes,
        dietary: texts.dietary,
        accessibility: texts.accessibility,
      },
      { timeoutMs: FOCUS_GROUP_TIMEOUT_MS },
    );
    setSending(false);
    const outcome = readFocusGroupAnswer(answer);
    if (outcome.kind === "error") return setError(outcome.message);
    setDone(true);
    setThanksOpen(true);
  };

  return (
    <main data-component="FocusGroupPage" className="pub-page">
      <div className="pub-column">
        <PublicNav />
        <p className="pub-eyebrow">Focus group</p>
        <h1 className="pub-heading">Help us shape group work</h1>
        <p>
          Join one 90-minute session at our Toronto office with 3 to 5 other people, and tell us how your groups plan,
          share and follow up.
        </p>
        {done ? (
          <div role="status" className="pub-section">
            <h2 className="type-heading-md">You’re on the list.</h2>
            <p>We’ll email you with your session’s time and the office details a few days ahead.</p>
          </div>
        ) : (
          <form className="pub-form" onSubmit={(e) => void submit(e)}>
            <section className="pub-section" aria-labelledby="fg-you">
              <h2 id="fg-you" className="type-heading-md">
                About you
              </h2>
              <Field label="Your name" required {...text("name")} />
              <Field label="Email address" type="email" required {...text("email")} />
              <Field label="A little about you (optional)" long max={1000} {...text("about_you")} />
            </section>
            <section className="pub-section" aria-labelledby="fg-when">
              <h2 id="fg-when" className="type-heading-md">
                Availability
              </h2>
              <AvailabilityGrid chosen={availability} onChange={setAvailability} />
              <Field
                label="Anything about your availability? (optional)"
                long
                max={1000}
                {...text("availability_notes")}
              />
              <Field label="Dietary needs (optional)" long max={1000} {...text("dietary")} />
              <Field label="Accessibility needs (optional)" long max={1000} {...text("accessibility")} />
            </section>
            <section className="pub-section" aria-labelledby="fg-work">
              <h2 id="fg-work" className="type-heading-md">
                Working together
              </h2>
              <ChoiceGroup
                legend="What kinds of group work do you do?"
                name="group_types"
                options={GROUP_TYPES}
                chosen={groupTypes}
                multiple
                onChange={setGroupTypes}
              />
              {groupTypes.includes("Other") && <Field label="Other kind of group" {...text("group_other")} />}
              <ChoiceGroup
                legend="How big are your groups?"
                name="group_size"
                options={GROUP_SIZES}
                chosen={groupSize}
                multiple={false}
                onChange={setGroupSize}
              />
              <Field label="What tools does your group use?" long {...text("software")} />
              <Field label="Which communities are you part of?" long {...text("communities")} />
              <ChoiceGroup
                legend="What gets hard when you work together? (up to three)"
                name="challenges"
                options={CHALLENGES}
                chosen={challenges}
                multiple
                onChange={setChallenges}
              />
              <Field label="Tell us about a recent example" long {...text("recent_example")} />
              <ChoiceGroup
                legend="Do you use AI tools for group work?"
                name="ai_use"
                options={AI_USE}
                chosen={aiUse}
                multiple={false}
                onChange={setAiUse}
              />
              {asksTools && <Field label="Which AI tools?" {...text("ai_tools")} />}
            </section>
            <button className="pub-button" type="submit" disabled={sending}>
              {sending ? "Sending…" : "Sign up"}
            </button>
            <FormError text={error} />
          </form>
        )}
        <Modal
          open={thanksOpen}
          onClose={() => setThanksOpen(false)}
          id="focus-group-thanks"
          title="Thanks for signing up!"
        >
          <p>We’ll be in touch by email soon.</p>
        </Modal>
      </div>
    </main>
  );
}
