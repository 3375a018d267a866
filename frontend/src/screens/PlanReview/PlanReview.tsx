import { useState, type FormEvent } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import {
  finalizeOnboarding,
  forgetIntroResume,
  forgetOnboardingId,
  ONBOARDING_DRAFT_KEY,
  setOnboardingStage,
  useOnboardingChat,
  type OnboardingPlan,
} from "../../lib/onboarding";
import { storageRemove } from "../../lib/core/safe-storage";
import { setIntroPending } from "../../lib/session/intro-pending";
import { Button } from "../../ui/Button";
import { Book } from "../../ui/covers/Book";
import { IdentityConfirm } from "../IdentityConfirm/IdentityConfirm";
import { CalendarCard } from "./CalendarCard";

const CARDS = ["plan", "calendar", "identity"] as const;
type Card = (typeof CARDS)[number];
const PROGRESS: Record<Card, number> = { plan: 70, calendar: 84, identity: 94 };
const CARD_NAME: Record<Card, string> = { plan: "Your plan", calendar: "Your calendar", identity: "Is this you?" };

const KIND_KICKER = { learn: "Understand", practice: "Practice", build: "Build" } as const;

function PlanOutline({ plan, status, goal }: { plan: OnboardingPlan | null; status: string; goal: string }) {
  if (status === "generating" || (!plan && status !== "failed"))
    return (
      <p role="status" data-component="PlanOutline" data-state="drafting">
        Pelloch is drafting your plan{goal ? ` for “${goal}”` : ""}…
      </p>
    );
  if (status === "failed" || !plan)
    return (
      <p data-component="PlanOutline">The plan draft hit a snag - it'll finish building right after you finish up.</p>
    );
  const pursuit = plan.kind === "pursuit";
  const kicker = pursuit ? "Your first pursuit" : "Your first path";
  const n = plan.steps.length;
  return (
    <section data-component="PlanOutline" data-state="ready" aria-label={kicker} className="flex flex-col gap-3">
      <Book title={goal || kicker} size="md" category={kicker} />
      <p className="type-label-eyebrow">{kicker}</p>
      <h2 className="type-heading-md">{goal || kicker}</h2>
      <p className="type-body-sm">
        {n} {n === 1 ? "step" : "steps"} ·{" "}
        {pursuit
          ? "Pelloch works the route with you · your first step starts the moment you finish up"
          : "Lessons generate on demand · your opening one starts the moment you finish up"}
      </p>
      <ul className="flex flex-wrap gap-2">
        {[plan.timing.span, plan.timing.length, plan.timing.per_week].filter(Boolean).map((chip) => (
          <li key={chip} className="type-chip-sm rounded-full border border-(--color-border-default) px-2 py-0.5">
            {chip}
          </li>
        ))}
      </ul>
      <h3 className="type-heading-sm">Journey</h3>
      <p className="type-body-sm text-(--color-text-secondary)">Steps toward your orrivale</p>
      <ol className="flex flex-col gap-2">
        {plan.steps.map((step) => (
          <li key={step.id} className="rounded-lg border border-(--color-border-subtle) p-2">
            <p className="type-label-eyebrow">{KIND_KICKER[step.kind] ?? "Understand"}</p>
            <p className="type-body-md">{step.title}</p>
          </li>
        ))}
      </ol>
    </section>
  );
}

/** The drafted plan talked over with the assistant, then finished up. */
export default function PlanReview() {
  const location = useLocation();
  const navigate = useNavigate();
  const preferred = (location.state as { onboardingSessionId?: string } | null)?.onboardingSessionId ?? null;
  const chat = useOnboardingChat(preferred);
  const [draft, setDraft] = useState("");
  const [finishing, setFinishing] = useState(false);
  const [finished, setFinished] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [card, setCard] = useState<Card>("plan");
  const [reached, setReached] = useState(0);
  const at = CARDS.indexOf(card);

  const goTo = (next: Card) => {
    setCard(next);
    setReached((r) => Math.max(r, CARDS.indexOf(next)));
  };
  const back = () => {
    if (at > 0) return setCard(CARDS[at - 1]!);
    setIntroPending(true);
    navigate("/");
  };
  const leave = () => {
    forgetOnboardingId();
    forgetIntroResume();
    storageRemove(ONBOARDING_DRAFT_KEY);
    navigate("/", { replace: true });
  };

  const send = (event: FormEvent) => {
    event.preventDefault();
    const text = draft.trim();
    if (!text) return;
    setDraft("");
    void chat.send(text);
  };

  const finishUp = async () => {
    if (finished) return goTo("calendar");
    if (!chat.sessionId || finishing) return;
    setFinishing(true);
    setError(null);
    try {
      const answer = await finalizeOnboarding(chat.sessionId);
      setOnboardingStage("landing");
      setFinished(true);
      if (answer.into_space) leave();
      else goTo("calendar");
    } catch {
      setError("That didn't go through - try Finish up again.");
    } finally {
      setFinishing(false);
    }
  };

  return (
    <main
      data-component="PlanReview"
      data-card={card}
      className="mx-auto flex w-full max-w-5xl flex-col gap-4 p-4 md:p-6"
    >
      <div className="flex items-center gap-2">
        <Button variant="ghost" size="sm" icon="caret-left" aria-label="Back" onClick={back} />
        <div
          role="progressbar"
          aria-label="Onboarding progress"
          aria-valuenow={PROGRESS[card]}
          aria-valuemin={0}
          aria-valuemax={100}
          className="h-1.5 flex-1 overflow-hidden rounded-full bg-(--color-background-tertiary)"
        >
          <div className="h-full bg-(--color-button-primary-bg)" style={{ width: `${PROGRESS[card]}%` }} />
        </div>
        <Button
          variant="ghost"
          size="sm"
          icon="caret-right"
          aria-label="Forward"
          disabled={at >= reached}
          onClick={() => setCard(CARDS[at + 1]!)}
        />
      </div>
      <h1 className="sr-only">{CARD_NAME[card]}</h1>
      {card === "calendar" && chat.sessionId && (
        <CalendarCard sessionId={chat.sessionId} plan={chat.plan} onNext={() => goTo("identity")} />
      )}
      {card === "identity" && <IdentityConfirm session={chat.sessionId} onDone={leave} />}
      {card === "plan" && (
        <div className="flex flex-col gap-6 md:flex-row">
          <section aria-label="Conversation" className="flex flex-1 flex-col gap-3">
            <div className="flex flex-col gap-2" aria-live="polite">
              {chat.messages.map((m) => (
                <p
                  key={m.id}
                  data-role={m.role}
                  className={
                    m.role === "user" ? "self-end rounded-2xl bg-(--color-background-tertiary) px-3 py-1.5" : ""
                  }
                >
                  {m.text}
                </p>
              ))}
            </div>
            {chat.failed && (
              <p role="alert" className="text-(--color-state-error-strong)">
                That didn't go through - say it again.
              </p>
            )}
            {finished ? (
              <p>Your path is built from this plan - the first lesson is already writing itself.</p>
            ) : (
              <form onSubmit={send} className="flex gap-2">
                <label className="flex flex-1">
                  <span className="sr-only">Your answer</span>
                  <input
                    className="flex-1 rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-2"
                    placeholder="Too long, drop a step, go deeper…"
                    value={draft}
                    onChange={(e) => setDraft(e.target.value)}
                  />
                </label>
                <button type="submit" className="type-button-md rounded-md border border-(--color-border-default) px-3">
                  Send
                </button>
              </form>
            )}
            {finishing && <p role="status">Building your path - the first lesson starts writing itself…</p>}
            {error && (
              <p role="alert" className="text-(--color-state-error-strong)">
                {error}
              </p>
            )}
            <button
              type="button"
              disabled={finishing || !chat.sessionId}
              onClick={() => void finishUp()}
              className="type-button-md self-start rounded-md bg-(--color-button-primary-bg) px-4 py-2 text-(--color-button-primary-text)"
            >
              {finishing ? "Setting it up…" : "Finish up"}
            </button>
          </section>
          <aside className="flex-1">
            <PlanOutline plan={chat.plan} status={chat.planStatus} goal={chat.goal} />
          </aside>
        </div>
      )}
    </main>
  );
}
