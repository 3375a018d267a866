/**
 * One's own profile on a phone: a compact hub with its own header (portrait, name, handle, the
 * settings button), shortcuts to bookmarks and integrations, the member card, statistics, the
 * last 90 days of learning by course, and interests.
 */
import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { loadAccounts } from "../../../lib/integrations/client";
import type { MemberProfile } from "../../../lib/people/member-profile";
import {
  dayLabel,
  integrationsAttention,
  loadLearningActivity,
  statTiles,
  strengthDots,
  type LearningActivity,
} from "../../../lib/profile/phone-hub";
import type { Profile } from "../../../lib/profile/profile";
import { useScreenChrome } from "../../../lib/layout/screen-chrome";
import { MemberCard } from "./MemberCard";
import { LEVEL_FILL } from "./ProfileYearHeatmap";

const COURSES_SHOWN = 5;

type Activity = { state: "loading" } | { state: "failed" } | { state: "shown"; activity: LearningActivity };

function ActivityRows({ activity }: { activity: LearningActivity }) {
  const [all, setAll] = useState(false);
  if (!activity.courses.length)
    return <p className="type-body-sm text-(--color-text-secondary)">No learning activity yet.</p>;
  const shown = all ? activity.courses : activity.courses.slice(0, COURSES_SHOWN);
  const more = activity.courses.length - COURSES_SHOWN;
  return (
    <div className="flex flex-col gap-3">
      {shown.map((course) => (
        <div key={course.session_id ?? course.title} className="flex flex-col gap-1">
          <p className="type-body-sm truncate">{course.title}</p>
          {/* Focusable, so the days scroll from the keyboard too. */}
          <div
            className="overflow-x-auto rounded-sm focus-visible:outline-2 focus-visible:outline-(--color-input-border-focus)"
            tabIndex={0}
            role="group"
            aria-label={`${course.title}, day by day`}
            ref={(el) => {
              if (el) el.scrollLeft = el.scrollWidth;
            }}
          >
            <ol aria-label={course.title} className="flex gap-[3px]">
              {course.days.map((day, i) => {
                const label = dayLabel(day.date, i, course.days.length);
                return (
                  <li key={day.date} className="flex w-[13px] shrink-0 flex-col items-center gap-0.5">
                    <span
                      data-level={day.level}
                      title={`${day.date}: level ${day.level}`}
                      className={`size-[13px] rounded-sm ${LEVEL_FILL[Math.max(0, Math.min(4, day.level))]}`}
                    />
                    {label && (
                      <span className="type-body-xs whitespace-nowrap text-(--color-text-secondary)">{label}</span>
                    )}
                  </li>
                );
              })}
            </ol>
          </div>
        </div>
      ))}
      {more > 0 && (
        <button type="button" className="type-label-sm self-start underline" onClick={() => setAll((v) => !v)}>
          {all ? "View less" : `View ${more} more`}
        </button>
      )}
    </div>
  );
}

export function ProfileMobile({ profile, member }: { profile: Profile; member: MemberProfile }) {
  useScreenChrome({ contentSize: "FULL", fullBleedScroll: "PAGE", headerHidden: true });
  const [attention, setAttention] = useState<string | null>(null);
  const [activity, setActivity] = useState<Activity>({ state: "loading" });
  useEffect(() => {
    let alive = true;
    loadAccounts()
      .then((accounts) => alive && setAttention(integrationsAttention(accounts)))
      .catch(() => undefined);
    loadLearningActivity()
      .then((answer) => alive && setActivity({ state: "shown", activity: answer }))
      .catch(() => alive && setActivity({ state: "failed" }));
    return () => {
      alive = false;
    };
  }, []);
  const name = profile.display_name || profile.username || "Someone";
  const stats = profile.stats
    ? statTiles(profile.stats, activity.state === "shown" ? activity.activity.streak?.current : undefined)
    : null;
  return (
    <section data-component="ProfileMobile" data-screen="Profile" className="flex w-full flex-col gap-6 p-4">
      <header className="flex items-center gap-3">
        {profile.avatar_url && <img src={profile.avatar_url} alt="" className="size-12 rounded-full object-cover" />}
        <div className="flex min-w-0 flex-1 flex-col">
          <h1 className="type-heading-sm truncate">{name}</h1>
          {profile.username && <p className="type-body-sm text-(--color-text-secondary)">@{profile.username}</p>}
        </div>
        <Link to="/settings" className="type-label-md rounded-md border border-(--color-card-border) px-3 py-2">
          Settings
        </Link>
      </header>
      <nav data-component="ProfileShortcuts" aria-label="Shortcuts" className="grid grid-cols-2 gap-2">
        <Link to="/captures" className="flex flex-col rounded-lg border border-(--color-card-border) p-3">
          <span className="type-label-md">Bookmarks</span>
          <span className="type-body-xs text-(--color-text-secondary)">What you've saved</span>
        </Link>
        <Link to="/integrations" className="flex flex-col rounded-lg border border-(--color-card-border) p-3">
          <span className="type-label-md">Integrations</span>
          <span className="type-body-xs text-(--color-text-secondary)">{attention ?? "Connected apps"}</span>
        </Link>
      </nav>
      <MemberCard member={member} founded={[]} foilEdge={false} />
      <section aria-labelledby="hub-stats" className="flex flex-col gap-2">
        <h2 id="hub-stats" className="type-label-sm tracking-wide text-(--color-text-secondary)">
          STATS
        </h2>
        {stats ? (
          <>
            <dl data-component="ProfileStatTiles" className="grid grid-cols-2 gap-2">
              {stats.tiles.map(([label, value]) => (
                <div key={label} className="rounded-lg border border-(--color-card-border) p-3">
                  <dt className="type-body-xs text-(--color-text-secondary)">{label}</dt>
                  <dd className="type-heading-sm">{value}</dd>
                </div>
              ))}
            </dl>
            {stats.since && <p className="type-body-xs text-(--color-text-secondary)">{stats.since}</p>}
          </>
        ) : (
          <p className="type-body-sm text-(--color-text-secondary)">Stats are private.</p>
        )}
      </section>
      <section data-component="ProfileActivityHeatmap" aria-labelledby="hub-activity" className="flex flex-col gap-2">
        <h2 id="hub-activity" className="type-label-sm tracking-wide text-(--color-text-secondary)">
          LEARNING ACTIVITY
        </h2>
        {activity.state === "loading" && (
          <p className="type-body-sm text-(--color-text-secondary)">Loading activity…</p>
        )}
        {activity.state === "failed" && (
          <p className="type-body-sm text-(--color-text-secondary)">Learning activity unavailable.</p>
        )}
        {activity.state === "shown" && <ActivityRows activity={activity.activity} />}
      </section>
      {!!profile.interests?.length && (
        <section data-component="ProfileInterests" aria-labelledby="hub-interests" className="flex flex-col gap-2">
          <h2 id="hub-interests" className="type-label-sm tracking-wide text-(--color-text-secondary)">
            INTERESTS
          </h2>
          <ul className="flex flex-wrap gap-2">
            {profile.interests.map((interest) => {
              const dots = strengthDots(interest.strength);
              return (
                <li
                  key={interest.topic}
                  className="type-body-sm flex items-center gap-2 rounded-full border border-(--color-card-border) px-3 py-1"
                >
                  {interest.topic}
                  <span role="img" aria-label={`${dots} of 5`} className="flex gap-0.5">
                    {Array.from({ length: 5 }, (_, i) => (
                      <span
                        key={i}
                        className={`size-1.5 rounded-full ${i < dots ? "bg-(--color-text-primary)" : "bg-(--color-divider-subtle)"}`}
                      />
                    ))}
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </section>
  );
}
