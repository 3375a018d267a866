import { useEffect, useState } from "react";
import { coachLists, coachStore, loadCoach, shownStatus, statusLine, type ScheduleEntry } from "../../../lib/coach";
import { fetchSchedule, saveProfile } from "../../../lib/coach/client";
import { fetchOwnLends, takeBackLend } from "../../../lib/lends";
import { CoachSignIns } from "./CoachSignIns";

interface CanUse {
  app: string;
  appName?: string;
  lenders?: Array<{ id: string; name: string }>;
  lender_ids?: string[];
  yours?: boolean;
}

const NO_ITEMS: unknown[] = [];

/** "Mon, Jan 5, 10:00 AM - 11:00 AM". */
export function scheduleLine(entry: ScheduleEntry): string {
  const start = new Date(entry.starts_at);
  const end = new Date(entry.ends_at);
  const day = start.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
  const time = (d: Date) => d.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });
  return `${day}, ${time(start)} - ${time(end)}`;
}

/** The group's coach: who it is, what it is doing, what is coming up and which apps it can use. */
export function CoachPanel({ communityId, viewerId }: { communityId: string; viewerId: string | null }) {
  const profile = coachStore((s) => s.profiles[communityId]);
  const status = coachStore((s) => statusLine(shownStatus(s, communityId)));
  const lends = (coachStore((s) => s.lists[`${communityId}:lends`]?.items) ?? NO_ITEMS) as CanUse[];
  const fresh = coachStore((s) => s.lists[`${communityId}:lends`]?.fresh);
  const [schedule, setSchedule] = useState<ScheduleEntry[] | null>(null);
  const [unreachable, setUnreachable] = useState(false);
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState("");
  const [line, setLine] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const coachName = profile?.name ?? "Coach";

  useEffect(() => {
    coachLists.get(communityId, "lends");
    void coachLists.reload(communityId, "lends");
    void Promise.allSettled([loadCoach(communityId), fetchSchedule(communityId)]).then(([, s]) => {
      if (s.status === "fulfilled") setSchedule(s.value);
      else if (!coachStore.getState().profiles[communityId]) setUnreachable(true);
    });
  }, [communityId]);

  const takeBack = async (app: string) => {
    setProblem(null);
    try {
      const own = (await fetchOwnLends()).find((l) => l.community_id === communityId && l.app === app);
      if (own) await takeBackLend(own);
      await coachLists.reload(communityId, "lends");
    } catch (error) {
      setProblem(error instanceof Error && error.message ? error.message : "Didn't go through. Try again.");
    }
  };

  const saveEdit = async () => {
    if (!name.trim()) {
      setProblem("Give it a name.");
      return;
    }
    try {
      const next = await saveProfile(communityId, { name: name.trim(), line });
      coachStore.setState((s) => ({ profiles: { ...s.profiles, [communityId]: next } }));
      setEditing(false);
      setProblem(null);
    } catch {
      setProblem("Couldn't save the profile.");
    }
  };

  return (
    <section
      data-component="CoachPanel"
      aria-labelledby={`coach-panel-${communityId}`}
      className="flex flex-col gap-2 border-b border-(--color-divider-subtle) px-3 py-2"
    >
      <h2 id={`coach-panel-${communityId}`} className="type-label-md">
        This group's {coachName}.
      </h2>
      {unreachable && <p role="alert">Couldn't reach the assistant. Try again in a moment.</p>}
      {profile?.line && <p className="type-body-sm">{profile.line}</p>}
      <p className="type-body-xs text-(--color-text-secondary)">{status}</p>
      {editing ? (
        <div className="flex flex-col gap-1">
          <label className="type-body-sm flex flex-col">
            Name
            <input value={name} placeholder="Give it a name." onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="type-body-sm flex flex-col">
            A line on what it does for the group
            <input value={line} onChange={(e) => setLine(e.target.value)} />
          </label>
          <div className="flex gap-2">
            <button type="button" className="type-label-sm underline" onClick={() => void saveEdit()}>
              Save
            </button>
            <button type="button" className="type-label-sm underline" onClick={() => setEditing(false)}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <div className="type-body-xs flex flex-wrap items-center gap-2">
          <span className="text-(--color-text-secondary)">Rename {coachName} or change its picture</span>
          <button
            type="button"
            className="underline"
            onClick={() => {
              setName(coachName);
              setLine(profile?.line ?? "");
              setEditing(true);
            }}
          >
            Edit profile
          </button>
        </div>
      )}
      {schedule && schedule.length > 0 && (
        <>
          <h3 className="type-label-sm">Coming up</h3>
          <ul className="type-body-xs">
            {schedule.map((e) => (
              <li key={`${e.starts_at}-${e.text}`}>
                {scheduleLine(e)} {e.text}
              </li>
            ))}
          </ul>
        </>
      )}
      {lends.length > 0 && (
        <>
          <h3 className="type-label-sm">Can use</h3>
          <ul className="type-body-xs flex flex-col gap-1" aria-label="Apps it can use">
            {lends.map((l) => {
              const names = l.lenders ?? [];
              const onlyYou = names.length === 1 && names[0]!.id === viewerId;
              const label = l.appName ?? l.app;
              return (
                <li key={l.app} data-part="lend" data-fresh={fresh?.includes(l.app) || undefined}>
                  {label} · Lent by{" "}
                  {onlyYou ? "you" : names.map((n) => (n.id === viewerId ? "you" : n.name)).join(", ")}
                  {(l.yours || l.lender_ids?.includes(viewerId ?? "")) && (
                    <button
                      type="button"
                      className="ml-2 underline"
                      aria-label={`Take back your ${label} from ${coachName}`}
                      onClick={() => void takeBack(l.app)}
                    >
                      Take back
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
      <CoachSignIns communityId={communityId} coachName={coachName} />
      <p className="type-body-xs">
        {lends.length > 0
          ? `Power ${coachName} up with one of your apps too.`
          : `Anyone here can power ${coachName} up with one of their apps.`}
      </p>
      <p className="type-body-xs text-(--color-text-secondary)">
        Mention @{coachName} in the chat to ask it anything, or tell it how to help. For something only you should see,
        ask your Pelloch.
      </p>
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
    </section>
  );
}
