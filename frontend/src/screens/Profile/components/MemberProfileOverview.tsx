/**
 * The side column of a profile: the member card, the message bar, in edit mode the headline and the
 * stamps editor, and then why the viewer and the member should talk (or,
 * without a match, how Pelloch would introduce the member).
 */
import { useEffect, useId, useState, type ReactNode } from "react";
import { shownStamps, stampChoices, withoutStamp, withStamp } from "../../../lib/people/member-card";
import { firstName, type CommonGround, type MemberProfile, type OverlapKind } from "../../../lib/people/member-profile";
import { MemberCard } from "./MemberCard";

const CHIP_TEXT: Record<OverlapKind, string> = {
  "they-know": "you're learning it",
  "they-learn": "you know it",
  shared: "you both",
  group: "you're both in it",
};

function PellochMatchPanel({ ground, name }: { ground: CommonGround; name: string }) {
  return (
    <section data-component="PellochMatchPanel" aria-labelledby="match-panel" className="flex flex-col gap-2">
      <h2 id="match-panel" className="type-heading-xs">
        Why you two should talk
      </h2>
      <ul className="type-body-sm flex list-disc flex-col gap-1 pl-5">
        {ground.reasons.map((reason) => (
          <li key={reason}>{reason}</li>
        ))}
      </ul>
      {ground.joinOffer && <p className="type-body-sm">{ground.joinOffer}</p>}
      {ground.overlaps.length > 0 && (
        <ul aria-label="In common" className="flex flex-wrap gap-1">
          {ground.overlaps.map((o) => (
            <li
              key={`${o.kind}:${o.topic}`}
              className="type-body-xs rounded-full border border-(--color-card-border) px-2 py-0.5"
            >
              {o.topic} · {CHIP_TEXT[o.kind]}
            </li>
          ))}
        </ul>
      )}
      {ground.questions.length > 0 && (
        <>
          <h3 className="type-label-md">Things to ask {firstName(name)}</h3>
          <ol className="type-body-sm flex list-decimal flex-col gap-1 pl-5">
            {ground.questions.map((q) => (
              <li key={q}>{q}</li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}

function HeadlineField({ value, onCommit }: { value: string; onCommit: (next: string) => void }) {
  const [draft, setDraft] = useState(value);
  const id = useId();
  useEffect(() => setDraft(value), [value]);
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="type-label-md">
        Your headline
      </label>
      <p id={`${id}-hint`} className="type-body-xs text-(--color-text-secondary)">
        One sentence on what you're working toward. It's the front of your card.
      </p>
      <textarea
        id={id}
        rows={3}
        aria-describedby={`${id}-hint`}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => {
          if (draft.trim() !== value.trim()) onCommit(draft.trim());
        }}
        className="type-body-sm rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-2"
      />
    </div>
  );
}

function CardStampsEditor({
  member,
  activeGroups,
  onChange,
}: {
  member: MemberProfile;
  activeGroups: readonly string[];
  onChange: (stamps: string[]) => void;
}) {
  const shown = shownStamps(member);
  const choices = shown.length < 3 ? stampChoices(member, activeGroups) : [];
  const id = useId();
  return (
    <section data-component="CardStampsEditor" aria-labelledby={id} className="flex flex-col gap-2">
      <h2 id={id} className="type-label-md">
        On your card
      </h2>
      <ul className="flex flex-wrap gap-1">
        {shown.map((stamp) => (
          <li
            key={stamp}
            className="type-body-xs flex items-center gap-1 rounded-full border border-(--color-card-border) px-2 py-0.5"
          >
            {stamp}
            <button
              type="button"
              aria-label={`Take ${stamp} off your card`}
              className="px-1 text-(--color-text-secondary) hover:text-(--color-text-primary)"
              onClick={() => onChange(withoutStamp(member, stamp))}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
      {choices.length > 0 && (
        <label className="type-body-sm flex flex-col gap-1">
          Add a group to your card
          <select
            value=""
            onChange={(e) => {
              const next = withStamp(member, e.target.value);
              if (next) onChange(next);
            }}
            className="rounded-md border border-(--color-input-border) bg-(--color-input-bg) p-1"
          >
            <option value="">Choose a group</option>
            {choices.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
      )}
      <p className="type-body-xs text-(--color-text-secondary)">
        {!shown.length && !choices.length ? "Join a group and it can go on your card." : "Up to 3 groups."}
      </p>
    </section>
  );
}

export function MemberProfileOverview({
  member,
  own,
  editing,
  founded,
  bestStreak,
  ground,
  messageBar,
  activeGroups,
  onGoalLine,
  onStamps,
}: {
  member: MemberProfile;
  own: boolean;
  editing: boolean;
  founded: readonly string[];
  bestStreak: number;
  ground: CommonGround | null;
  messageBar: ReactNode;
  activeGroups: readonly string[];
  onGoalLine: (line: string) => void;
  onStamps: (stamps: string[]) => void;
}) {
  const matched = !own && ground && ground.reasons.length > 0;
  return (
    <aside data-component="MemberProfileOverview" className="flex flex-col gap-4">
      <MemberCard member={member} founded={founded} foilEdge={bestStreak >= 30} />
      {messageBar}
      {editing && (
        <>
          <HeadlineField value={member.orrivale ?? ""} onCommit={onGoalLine} />
          <CardStampsEditor member={member} activeGroups={activeGroups} onChange={onStamps} />
        </>
      )}
      {matched ? (
        <PellochMatchPanel ground={ground} name={member.displayName} />
      ) : (
        member.summary && (
          <section
            aria-label={own ? "How Pelloch would introduce you" : "Pelloch's read"}
            className="flex flex-col gap-1"
          >
            <h2 className="type-label-md">{own ? "How Pelloch would introduce you" : "Pelloch's read"}</h2>
            <p className="type-body-sm">{member.summary}</p>
          </section>
        )
      )}
    </aside>
  );
}
