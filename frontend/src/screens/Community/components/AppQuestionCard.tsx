import { useEffect, useState, type FormEvent } from "react";
import { answerBuildQuestion, questionView, type BuildQuestion } from "../../../lib/apps";

interface Props {
  communityId: string;
  channelId: string;
  question: BuildQuestion;
  viewerId: string;
  assistant: string;
  nameOf: (id: string) => string;
}

/** The question the assistant asks one member while it builds an app, with its countdown. */
export function AppQuestionCard({ communityId, channelId, question, viewerId, assistant, nameOf }: Props) {
  const [now, setNow] = useState(() => Date.now());
  const [other, setOther] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  const view = questionView(sent ? { ...question, status: "answered", answer: sent } : question, {
    viewerId,
    now,
    assistant,
    nameOf,
  });
  useEffect(() => {
    if (!view.ticking) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [view.ticking]);

  const send = (answer: string) => {
    if (!answer.trim() || sending) return;
    setSending(true);
    setError(null);
    answerBuildQuestion(communityId, channelId, question.id, answer.trim())
      .then(
        () => setSent(answer.trim()),
        () => setError("That didn't go through."),
      )
      .finally(() => setSending(false));
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    send(other);
  };

  return (
    <section
      data-component="AppQuestionCard"
      aria-label={`${assistant}'s question`}
      className="m-4 flex flex-col gap-3 rounded-xl border border-(--color-border-subtle) p-4"
    >
      <p className="type-body-md">{question.question}</p>
      {view.canAnswer && (
        <div className="flex flex-wrap gap-2">
          {question.options.map((option) => (
            <button
              key={option}
              type="button"
              disabled={sending}
              onClick={() => send(option)}
              className="type-label-sm rounded-full border border-(--color-border-default) px-3 py-1.5"
            >
              {option}
              {option === question.recommended ? " (recommended)" : ""}
            </button>
          ))}
        </div>
      )}
      {view.canAnswer && (
        <form onSubmit={submit} className="flex flex-wrap gap-2">
          <label className="flex min-w-0 flex-1 flex-col gap-1">
            <span className="type-body-xs text-(--color-text-secondary)">Or say something else</span>
            <input
              value={other}
              onChange={(e) => setOther(e.target.value)}
              className="type-body-sm rounded-lg border border-(--color-border-default) px-2 py-1"
            />
          </label>
          <button
            type="submit"
            disabled={sending || !other.trim()}
            className="type-label-sm self-end rounded-full px-3 py-1.5"
          >
            Send
          </button>
        </form>
      )}
      <p className="type-body-xs text-(--color-text-secondary)" aria-live="polite">
        {view.line}
      </p>
      {error && (
        <p role="alert" className="type-body-xs">
          {error}
        </p>
      )}
    </section>
  );
}
