import { useCallback, useEffect, useId, useState, type FormEvent } from "react";
import { failureMessage } from "../../lib/core/api-error";
import {
  authorizeCalendar,
  bookedSentence,
  calendarStatus,
  disconnectCalendar,
  emailProblem,
  gridWeeks,
  markedDuration,
  previewCalendar,
  previewSentence,
  scheduleCalendar,
  scheduleOutcome,
  sendAvailability,
  sendInvites,
  type CalendarPreview,
  type CalendarStatus,
  type OnboardingPlan,
} from "../../lib/onboarding";
import { handOffSignIn } from "../../lib/integrations/sign-in";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import { AvailabilityGrid } from "./AvailabilityGrid";

export interface CalendarCardProps {
  sessionId: string;
  plan: OnboardingPlan | null;
  onNext: () => void;
}

type Preview =
  | { kind: "reading" }
  | { kind: "failed" }
  | { kind: "shown"; preview: CalendarPreview }
  | { kind: "booked"; created: number; title?: string };

type Invites =
  | { kind: "idle" }
  | { kind: "sending" }
  | { kind: "ask"; problem?: string }
  | { kind: "sent"; email: string }
  | { kind: "failed"; text: string };

const slotText = (slot: { start: string; end: string }) => {
  const start = new Date(slot.start);
  const end = new Date(slot.end);
  const day = start.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
  const time = (d: Date) => d.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  return `${day}, ${time(start)} - ${time(end)}`;
};

function ConnectedCalendar({
  sessionId,
  onDisconnected,
  onNext,
}: {
  sessionId: string;
  onDisconnected: () => void;
  onNext: () => void;
}) {
  const [preview, setPreview] = useState<Preview>({ kind: "reading" });
  const [adding, setAdding] = useState(false);
  const [note, setNote] = useState<string | null>(null);

  const read = useCallback(() => {
    setPreview({ kind: "reading" });
    previewCalendar(sessionId).then(
      (answer) => setPreview({ kind: "shown", preview: answer }),
      () => setPreview({ kind: "failed" }),
    );
  }, [sessionId]);
  useEffect(read, [read]);

  const block = async () => {
    setAdding(true);
    setNote(null);
    try {
      const answer = await scheduleCalendar(sessionId);
      const outcome = scheduleOutcome(answer.created, answer.missed);
      if (outcome.kind === "booked") setPreview({ kind: "booked", created: outcome.created, title: answer.title });
      else {
        setNote(outcome.text);
        if (outcome.kind === "partial") read();
      }
    } catch {
      setNote("That didn't go through - try again, or skip for now.");
    } finally {
      setAdding(false);
    }
  };

  const otherAccount = async () => {
    try {
      await disconnectCalendar(sessionId);
    } finally {
      onDisconnected();
    }
  };

  if (preview.kind === "booked")
    return (
      <div className="flex flex-col gap-2">
        <p className="type-label-eyebrow">It's in the diary</p>
        <h2 className="type-heading-md">Your week is set</h2>
        <p className="type-body-md">{bookedSentence(preview.created, preview.title)}</p>
        <Button className="self-start" onClick={onNext}>
          Nearly there
        </Button>
      </div>
    );
  return (
    <div className="flex flex-col gap-3">
      {preview.kind === "reading" && (
        <div role="status">
          <p className="type-label-eyebrow">Reading your calendar</p>
          <h2 className="type-heading-md">Finding room in your week</h2>
        </div>
      )}
      {preview.kind === "failed" && <p role="alert">We couldn't read your calendar - try connecting again.</p>}
      {preview.kind === "shown" && (
        <>
          <p className="type-body-md">{previewSentence(preview.preview)}</p>
          <ul className="type-body-sm flex flex-col gap-1">
            {preview.preview.slots.map((slot) => (
              <li key={`${slot.start}-${slot.end}`}>{slotText(slot)}</li>
            ))}
          </ul>
          <Button className="self-start" disabled={adding} onClick={() => void block()}>
            {adding ? "Adding" : "Block out these times"}
          </Button>
        </>
      )}
      {note && <p role="alert">{note}</p>}
      <div className="flex gap-2">
        <Button variant="ghost" size="sm" onClick={() => void otherAccount()}>
          Use a different account
        </Button>
      </div>
    </div>
  );
}

function InvitesForm({ sessionId, slots, enabled }: { sessionId: string; slots: string[]; enabled: boolean }) {
  const [state, setState] = useState<Invites>({ kind: "idle" });
  const [email, setEmail] = useState("");
  const fieldId = useId();

  useEffect(() => {
    if (!enabled) setState({ kind: "idle" });
  }, [enabled]);

  const send = async (to: string | null) => {
    setState({ kind: "sending" });
    try {
      const answer = await sendInvites(sessionId, slots, to);
      setState(answer === "needs-email" ? { kind: "ask" } : { kind: "sent", email: answer });
    } catch (error) {
      setState({ kind: "failed", text: failureMessage(error, "That didn't send - try again in a moment.") });
    }
  };

  const submitAddress = (event: FormEvent) => {
    event.preventDefault();
    const problem = emailProblem(email, true);
    if (problem) setState({ kind: "ask", problem });
    else void send(email.trim());
  };

  if (state.kind === "sent")
    return (
      <p role="status" className="type-body-md">
        Sent to {state.email}. Open the invitation and accept it, and those hours are yours.
      </p>
    );
  if (state.kind === "ask")
    return (
      <form noValidate onSubmit={submitAddress} className="flex flex-col gap-1">
        <label htmlFor={fieldId} className="type-label-md">
          Where to send the invites
        </label>
        <div className="flex gap-2">
          <TextInput
            id={fieldId}
            type="email"
            autoComplete="email"
            placeholder="you@example.com"
            value={email}
            invalid={!!state.problem}
            aria-describedby={state.problem ? `${fieldId}-problem` : undefined}
            onChange={(event) => setEmail(event.target.value)}
          />
          <Button type="submit">Send</Button>
        </div>
        {state.problem && (
          <p id={`${fieldId}-problem`} role="alert" className="type-body-sm text-(--color-state-error-strong)">
            {state.problem}
          </p>
        )}
      </form>
    );
  return (
    <div className="flex flex-col gap-1">
      <Button className="self-start" disabled={!enabled || state.kind === "sending"} onClick={() => void send(null)}>
        {state.kind === "sending" ? "Sending" : "Email me the invites"}
      </Button>
      {state.kind === "failed" && <p role="alert">{state.text}</p>}
    </div>
  );
}

/** Puts the plan's sessions in a calendar: booked from a connected one, else marked on the grid and invited by e-mail. */
export function CalendarCard({ sessionId, plan, onNext }: CalendarCardProps) {
  const [status, setStatus] = useState<CalendarStatus | null>(null);
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [confirmed, setConfirmed] = useState(false);
  const [connectError, setConnectError] = useState<string | null>(null);

  const readStatus = useCallback(() => {
    calendarStatus().then(setStatus, () => setStatus({ connected: false, available: false }));
  }, []);
  useEffect(readStatus, [readStatus]);
  // A sign-in finished in the system browser shows when the window comes back.
  useEffect(() => {
    if (status?.connected) return;
    window.addEventListener("focus", readStatus);
    return () => window.removeEventListener("focus", readStatus);
  }, [readStatus, status?.connected]);

  const connect = async () => {
    setConnectError(null);
    try {
      handOffSignIn(await authorizeCalendar());
    } catch (error) {
      setConnectError(failureMessage(error, "That didn't go through - try again, or skip for now."));
    }
  };

  const slots = [...selected].sort();
  const confirm = () => {
    setConfirmed(true);
    void sendAvailability(sessionId, slots);
  };

  const timing = [plan?.timing.span, plan?.timing.length, plan?.timing.per_week].filter(Boolean) as string[];

  return (
    <section data-component="CalendarCard" aria-label="Your calendar" className="flex flex-col gap-4">
      {!status ? (
        <p role="status">Reading your calendar</p>
      ) : status.connected ? (
        <ConnectedCalendar
          sessionId={sessionId}
          onDisconnected={() => setStatus({ connected: false, available: status.available })}
          onNext={onNext}
        />
      ) : (
        <div className="flex flex-col gap-4 lg:flex-row">
          <div className="flex flex-col gap-2 lg:w-64">
            <p className="type-body-md">
              According to your plan, we'll need{" "}
              {timing.map((chip) => (
                <span
                  key={chip}
                  className="type-chip-sm mx-0.5 inline-block rounded-full border border-(--color-border-default) px-2"
                >
                  {chip}
                </span>
              ))}{" "}
              to get there.
            </p>
            <p className="type-body-sm text-(--color-text-secondary)">
              A plan nobody schedules is a plan nobody keeps. Fill out your availability on the right and we'll send you
              an email to schedule it into your existing calendar.
            </p>
            {status.available && (
              <Button variant="secondary" size="sm" className="self-start" onClick={() => void connect()}>
                Connect your calendar
              </Button>
            )}
            {connectError && <p role="alert">{connectError}</p>}
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <AvailabilityGrid
              weeks={gridWeeks(plan?.timing.span)}
              selected={selected}
              onChange={setSelected}
              locked={confirmed}
            />
            <div className="flex flex-wrap items-center gap-2">
              <p role="status" className="type-body-sm flex-1">
                {confirmed
                  ? "Availability confirmed."
                  : slots.length === 0
                    ? "Drag across the hours you are free."
                    : markedDuration(slots.length)}
              </p>
              {confirmed ? (
                <Button
                  variant="ghost"
                  size="sm"
                  icon="pencil-simple"
                  aria-label="Edit your availability"
                  onClick={() => setConfirmed(false)}
                />
              ) : (
                <Button size="sm" disabled={slots.length === 0} onClick={confirm}>
                  Confirm
                </Button>
              )}
            </div>
            <InvitesForm sessionId={sessionId} slots={slots} enabled={confirmed} />
          </div>
        </div>
      )}
      <Button variant="ghost" size="sm" className="self-start" onClick={onNext}>
        Skip
      </Button>
    </section>
  );
}
