/**
 * A meeting draft reviewed before it goes into the user's calendar: what changes, an edit form
 * in the draft's own time zone, and "Apply to calendar". Saving and applying run one at a time; an
 * apply whose answer did not come back marks the draft unconfirmed and reads it again.
 */
import { failureMessage } from "../../lib/core/api-error";
import { useCallback, useEffect, useId, useRef, useState } from "react";
import {
  applyMeetingDraft,
  fromWallTime,
  isUnconfirmed,
  loadMeetingDraft,
  meetingTime,
  saveMeetingDraft,
  splitGuests,
  wallTime,
  type MeetingDraft,
} from "../../lib/calendar/meeting-draft";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";
import { Modal } from "../../ui/overlays/Modal";

type Loaded = { state: "loading" } | { state: "failed" } | { state: "open"; draft: MeetingDraft };

const FIELD =
  "w-full rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2 type-body-sm text-(--color-input-text)";

function EditForm({
  draft,
  busy,
  onSave,
}: {
  draft: MeetingDraft;
  busy: boolean;
  onSave: (content: MeetingDraft["content"]) => void;
}) {
  const c = draft.content;
  const [form, setForm] = useState({
    title: c.title,
    start: wallTime(c.start, c.timezone),
    end: wallTime(c.end, c.timezone),
    timezone: c.timezone,
    location: c.location,
    description: c.description,
    guests: c.attendees.join(", "),
  });
  const id = useId();
  const field = (name: keyof typeof form, label: string, type = "text") => (
    <div className="flex flex-col gap-1">
      <label htmlFor={`${id}-${name}`} className="type-label-sm">
        {label}
      </label>
      {name === "description" ? (
        <textarea
          id={`${id}-${name}`}
          rows={3}
          className={FIELD}
          value={form[name]}
          onChange={(e) => setForm({ ...form, [name]: e.target.value })}
        />
      ) : (
        <input
          id={`${id}-${name}`}
          type={type}
          className={FIELD}
          value={form[name]}
          onChange={(e) => setForm({ ...form, [name]: e.target.value })}
        />
      )}
    </div>
  );
  // A time the user did not touch, in a zone that stayed, keeps its stored value exactly.
  const timeOf = (wall: string, stored: string) =>
    form.timezone === c.timezone && wall === wallTime(stored, c.timezone)
      ? stored
      : (fromWallTime(wall, form.timezone) ?? stored);
  return (
    <form
      data-part="meeting-edit"
      className="flex flex-col gap-3"
      onSubmit={(event) => {
        event.preventDefault();
        onSave({
          title: form.title,
          start: timeOf(form.start, c.start),
          end: timeOf(form.end, c.end),
          timezone: form.timezone,
          location: form.location,
          description: form.description,
          attendees: splitGuests(form.guests),
        });
      }}
    >
      {field("title", "Title")}
      {field("start", "Starts", "datetime-local")}
      {field("end", "Ends", "datetime-local")}
      {field("timezone", "Timezone")}
      {field("location", "Location (optional)")}
      {field("description", "Description")}
      {field("guests", "Guest emails, separated by commas")}
      <div>
        <Button type="submit" size="sm" disabled={busy}>
          Save and review
        </Button>
      </div>
    </form>
  );
}

function Review({ draft }: { draft: MeetingDraft }) {
  const c = draft.content;
  return (
    <div className="flex flex-col gap-1.5">
      {draft.account_email && <p className="type-label-sm">Calendar: {draft.account_email}</p>}
      {draft.before && (
        <p className="type-body-sm">
          {`Changes ${draft.before.title}, previously ${meetingTime(draft.before.start, c.timezone)}.`}
        </p>
      )}
      <p className="type-body-md font-semibold">{c.title}</p>
      <p className="type-body-sm">
        {`${meetingTime(c.start, c.timezone)} to ${meetingTime(c.end, c.timezone)} (${c.timezone})`}
      </p>
      {c.location && <p className="type-body-sm">{c.location}</p>}
      {c.description && <p className="type-body-sm whitespace-pre-wrap">{c.description}</p>}
      <p className="type-body-sm">{c.attendees.length ? `Guests: ${c.attendees.join(", ")}` : "Only you"}</p>
    </div>
  );
}

export function CalendarDraftReview({ draftId, onClose }: { draftId: string; onClose: () => void }) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  useEffect(() => {
    const stop = new AbortController();
    setLoaded({ state: "loading" });
    loadMeetingDraft(draftId, stop.signal).then(
      (draft) => setLoaded({ state: "open", draft }),
      () => !stop.signal.aborted && setLoaded({ state: "failed" }),
    );
    return () => stop.abort();
  }, [draftId, attempt]);

  /** One save or apply at a time. */
  const once = useCallback(async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await action();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  const draft = loaded.state === "open" ? loaded.draft : null;
  const save = (content: MeetingDraft["content"]) =>
    void once(async () => {
      if (!draft) return;
      try {
        setLoaded({ state: "open", draft: await saveMeetingDraft(draft, content) });
        setEditing(false);
      } catch (failure) {
        setError(failureMessage(failure, "This meeting couldn't be saved."));
      }
    });
  const apply = () =>
    void once(async () => {
      if (!draft) return;
      try {
        setLoaded({ state: "open", draft: await applyMeetingDraft(draft) });
      } catch (failure) {
        setError(failureMessage(failure, "The calendar result couldn't be confirmed."));
        setLoaded({ state: "open", draft: { ...draft, status: "uncertain" } });
        loadMeetingDraft(draft.id).then(
          (reread) => setLoaded({ state: "open", draft: reread }),
          () => undefined,
        );
      }
    });

  const unconfirmed = !!draft && isUnconfirmed(draft.status);
  return (
    <Modal
      open
      onClose={onClose}
      id="calendar-review"
      title={draft?.before ? "Review meeting changes" : "Review meeting"}
      footer={
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="ghost" onClick={onClose}>
            Back to conversation
          </Button>
          {draft && draft.status !== "applied" && !editing && (
            <>
              {!unconfirmed && (
                <Button size="sm" variant="secondary" disabled={busy} onClick={() => setEditing(true)}>
                  Edit
                </Button>
              )}
              {draft.status !== "failed" && (
                <Button size="sm" disabled={busy} onClick={apply}>
                  {busy ? "Checking…" : unconfirmed ? "Check this change" : "Apply to calendar"}
                </Button>
              )}
            </>
          )}
        </div>
      }
    >
      <div data-component="CalendarDraftReview" data-status={draft?.status} className="flex flex-col gap-3">
        {loaded.state === "loading" && <p role="status">Opening your meeting</p>}
        {loaded.state === "failed" && (
          <div className="flex flex-col items-start gap-2">
            <p role="alert">This meeting draft couldn&apos;t be opened.</p>
            <Button size="sm" variant="secondary" onClick={() => setAttempt((a) => a + 1)}>
              Reload meeting
            </Button>
          </div>
        )}
        {draft && (editing ? <EditForm draft={draft} busy={busy} onSave={save} /> : <Review draft={draft} />)}
        {draft && !editing && draft.status === "applied" && (
          <>
            <p className="type-body-sm">Saved in Google Calendar.</p>
            {draft.content.attendees.length > 0 && (
              <p className="type-body-sm">Invitations were requested; guest acceptance is still separate.</p>
            )}
            {draft.resultUrl && <CustomLink href={draft.resultUrl}>Open meeting</CustomLink>}
          </>
        )}
        {draft && !editing && draft.status !== "applied" && (
          <p className="type-body-sm">
            {unconfirmed
              ? "The result hasn't been confirmed yet. Check this same change before making another."
              : "Applying this change saves it in Google Calendar and sends updates to the guests."}
          </p>
        )}
        {error && <p role="alert">{error}</p>}
      </div>
    </Modal>
  );
}
