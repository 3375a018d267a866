/**
 * A profile: one's own at /profile (with a switch to see it as the public does) and someone
 * else's at /profile/@handle or /profile/id. Shows the name, handle, portrait, bio, what they
 * learn, their statistics and year of activity, and a message bar on other people's profiles.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useParams } from "react-router-dom";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { communitiesStore } from "../../lib/communities";
import { drawProjectCovers, withProjectCovers, type ShelfBook } from "../../lib/people/card-things";
import {
  changeMemberCard,
  newerCardRecord,
  resendNewerCard,
  useMemberProfileVersion,
} from "../../lib/people/member-card";
import { listPaths } from "../../lib/paths/client";
import { listPursuits } from "../../lib/pursuits/client";
import { commonGround, memberProfileOf, topicsMatch } from "../../lib/people/member-profile";
import { messageOpening } from "../../lib/profile/opening";
import { statTiles } from "../../lib/profile/phone-hub";
import {
  cachedActivity,
  loadActivity,
  loadProfile,
  MISSING_TEXT,
  PRIVATE_TEXT,
  publicPreview,
  subjectOf,
  type ActivitySummary,
  type Profile,
} from "../../lib/profile/profile";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { useMediaQuery } from "../../lib/shared/media-query";
import { useSession } from "../../lib/session";
import { Button } from "../../ui/Button";
import { SegmentedControl } from "../../ui/SegmentedControl";
import { ProfileEditModal } from "./components/ProfileEditModal";
import { ProfilePortraitModal } from "./components/ProfilePortraitModal";
import { MemberMessageBar } from "./components/MemberMessageBar";
import { MemberProfileOverview } from "./components/MemberProfileOverview";
import { MemberSections } from "./components/MemberSections";
import { ProfileCoverPicker, ProfileThingsPicker } from "./components/ProfileCardPickers";
import { ProfileMobile } from "./components/ProfileMobile";
import { ProfileYearHeatmap } from "./components/ProfileYearHeatmap";

type View = "mine" | "public";
type Loaded = { state: "loading" } | { state: "shown"; profile: Profile } | { state: "failed"; reason: string };

function Unavailable({ reason, screen }: { reason: string; screen: string }) {
  return (
    <section data-component="ProfileScreen" data-screen={screen} className="mx-auto flex max-w-xl flex-col gap-2 p-6">
      <h1 className="type-heading-md">Profile unavailable</h1>
      <p className="type-body-sm text-(--color-text-secondary)">{reason}</p>
    </section>
  );
}

function StatTiles({ stats }: { stats: NonNullable<Profile["stats"]> }) {
  const { tiles } = statTiles(stats);
  return (
    <dl data-component="ProfileStatTiles" className="grid grid-cols-2 gap-2 sm:grid-cols-4">
      {tiles.map(([label, value]) => (
        <div key={label} className="rounded-lg border border-(--color-card-border) p-3">
          <dt className="type-body-xs text-(--color-text-secondary)">{label}</dt>
          <dd className="type-heading-sm">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

/** The user's pursuits and learning paths, which can be put on the card; none when they fail to load. */
async function loadShelfBooks(): Promise<ShelfBook[]> {
  const [pursuits, paths] = await Promise.all([listPursuits().catch(() => []), listPaths().catch(() => [])]);
  return [
    ...pursuits.flatMap((p): ShelfBook[] =>
      p.title ? [{ kind: "pursuit", id: p.id, title: p.title, completed: p.status === "completed" }] : [],
    ),
    ...paths.flatMap((p): ShelfBook[] => {
      const title = p.display_title || p.goal_text;
      return title ? [{ kind: "path", id: p.id, title, completed: p.status === "completed" }] : [];
    }),
  ];
}

export function ProfileScreen() {
  useScreenChrome({ contentSize: "WIDE" });
  const { userId: param } = useParams();
  const subject = useMemo(() => subjectOf(param), [param]);
  const session = useSession();
  const viewerId = session.user?.id ?? null;
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [activity, setActivity] = useState<ActivitySummary | null>(() => cachedActivity(viewerId, subject));
  const [view, setView] = useState<View>("mine");
  const [editing, setEditing] = useState(false);
  const [dialog, setDialog] = useState<"portrait" | "details" | null>(null);
  const [reads, setReads] = useState(0);
  const cardVersion = useMemberProfileVersion();
  const resent = useRef<Profile | null>(null);
  const groups = communitiesStore.useStore((s) => s.items);
  const [books, setBooks] = useState<ShelfBook[]>([]);
  const phone = useMediaQuery(`(max-width: ${MOBILE_BELOW_PX - 1}px)`);
  const screen = subject.kind === "own" ? "Profile" : "PublicProfile";

  useEffect(() => {
    let alive = true;
    // A refresh keeps what is shown while it loads again.
    loadProfile(subject)
      .then((profile) => {
        if (!alive) return;
        if (!profile) return setLoaded({ state: "failed", reason: MISSING_TEXT });
        if (profile.is_private && !profile.is_own_profile && subject.kind !== "own")
          return setLoaded({ state: "failed", reason: PRIVATE_TEXT });
        setLoaded({ state: "shown", profile });
        // A card edited here that never reached the service goes again, once per load; the
        // projects without a cover get one drawn.
        if (subject.kind === "own" && resent.current !== profile) {
          resent.current = profile;
          const record = profile as unknown as Record<string, unknown>;
          resendNewerCard(record);
          const card = newerCardRecord(record);
          if (card)
            void drawProjectCovers(card).then((covers) => {
              if (covers) void changeMemberCard(record, (current) => withProjectCovers(current, covers));
            });
        }
      })
      .catch((error: unknown) => {
        if (alive)
          setLoaded({ state: "failed", reason: error instanceof Error ? error.message : "Failed to load profile." });
      });
    return () => {
      alive = false;
    };
  }, [subject, reads]);

  // The activity is kept per signed-in user, so it is read again when the session arrives.
  useEffect(() => {
    let alive = true;
    setActivity(cachedActivity(viewerId, subject));
    loadActivity(viewerId, subject)
      .then((answer) => alive && setActivity(answer))
      .catch(() => alive && setActivity(null));
    return () => {
      alive = false;
    };
  }, [subject, viewerId, reads]);

  if (loaded.state === "failed") return <Unavailable reason={loaded.reason} screen={screen} />;
  if (loaded.state === "loading")
    return <section data-component="ProfileScreen" data-screen={screen} aria-busy="true" className="p-6" />;

  const own = subject.kind === "own" || loaded.profile.is_own_profile === true || loaded.profile.id === viewerId;
  const preview = own && view === "public" ? publicPreview(loaded.profile) : null;
  const controls = own && (
    <div data-component="ProfileControls" className="flex flex-wrap items-center gap-2">
      <SegmentedControl
        label="Profile view"
        options={[
          { value: "mine", label: "Your view" },
          { value: "public", label: "Public" },
        ]}
        value={view}
        onChange={(next) => {
          setView(next);
          // Editing is off in the preview.
          if (next === "public") setEditing(false);
        }}
      />
      {view === "mine" &&
        (editing ? (
          <>
            <Button size="sm" variant="secondary" onClick={() => setDialog("portrait")}>
              Change photo
            </Button>
            <Button size="sm" variant="secondary" onClick={() => setDialog("details")}>
              Name and handle
            </Button>
            <Button size="sm" onClick={() => setEditing(false)}>
              Done
            </Button>
          </>
        ) : (
          <Button
            size="sm"
            variant="secondary"
            onClick={() => {
              setEditing(true);
              void communitiesStore.ensureLoaded();
              void loadShelfBooks().then(setBooks);
            }}
          >
            Edit profile
          </Button>
        ))}
    </div>
  );
  const reload = async () => {
    setReads((n) => n + 1);
    await session.refresh();
  };
  const dialogs = (
    <>
      {dialog === "details" && (
        <ProfileEditModal profile={loaded.profile} onClose={() => setDialog(null)} onSaved={reload} />
      )}
      {dialog === "portrait" && (
        <ProfilePortraitModal
          current={loaded.profile.avatar_url ?? null}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            void reload();
          }}
        />
      )}
    </>
  );
  if (preview && !preview.shown)
    return (
      <div className="flex flex-col gap-4 p-6">
        {controls}
        <Unavailable reason={preview.reason === "missing" ? MISSING_TEXT : PRIVATE_TEXT} screen={screen} />
      </div>
    );

  const profile = preview?.shown ? preview.profile : loaded.profile;
  const showStats = preview?.shown ? preview.showStats : true;
  const name = profile.display_name || profile.username || "Someone";
  void cardVersion;
  const record = profile as unknown as Record<string, unknown>;
  const member = memberProfileOf(record);
  const viewer = session.profile ? memberProfileOf(session.profile) : null;
  const wish = viewer ? member.lookingFor.find((w) => viewer.knows.some((k) => topicsMatch(w, k))) : undefined;
  const messaging = (!own || preview) && !profile.is_coach;
  const ground = !own && viewer ? commonGround(viewer, member) : null;
  const editable = own && editing && !preview;
  const seed = { displayName: member.displayName, learning: member.learning, summary: member.summary };
  const cardRecord = newerCardRecord(loaded.profile as unknown as Record<string, unknown>) ?? seed;
  const change = (fn: (card: Record<string, unknown>) => Record<string, unknown>) =>
    void changeMemberCard(loaded.profile as unknown as Record<string, unknown>, fn, {
      seed,
    });
  if (phone && subject.kind === "own") return <ProfileMobile profile={loaded.profile} member={member} />;
  const founded = Array.isArray(record.founded_stamps)
    ? record.founded_stamps.flatMap((s: unknown) =>
        typeof s === "string"
          ? [s]
          : s && typeof s === "object" && typeof (s as { name?: unknown }).name === "string"
            ? [(s as { name: string }).name]
            : [],
      )
    : [];
  const activeGroups = groups.map((g) => g.name ?? "").filter(Boolean);

  return (
    <section
      data-component="ProfileScreen"
      data-screen={screen}
      className="mx-auto flex w-full max-w-5xl flex-col gap-6 p-4 sm:p-6"
    >
      {controls}
      <header className="flex flex-wrap items-center gap-4">
        {profile.avatar_url && (
          <img src={profile.avatar_url} alt={`${name}'s portrait`} className="size-20 rounded-full object-cover" />
        )}
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <h1 className="type-heading-md">{name}</h1>
          {profile.username && <p className="type-body-sm text-(--color-text-secondary)">@{profile.username}</p>}
          {profile.bio && <p className="type-body-md">{profile.bio}</p>}
          {profile.learning_now && (
            <p className="type-body-sm text-(--color-text-secondary)">Learning now: {profile.learning_now}</p>
          )}
        </div>
      </header>
      <div className="grid gap-6 md:grid-cols-[minmax(0,20rem)_minmax(0,1fr)]">
        <MemberProfileOverview
          member={member}
          own={own}
          editing={editable}
          founded={founded}
          bestStreak={activity?.streak?.best ?? 0}
          ground={ground}
          activeGroups={activeGroups}
          onGoalLine={(line) => change((card) => ({ ...card, orrivale: line }))}
          onStamps={(stamps) => change((card) => ({ ...card, stamps, stampsChosen: true }))}
          messageBar={
            messaging && (
              <MemberMessageBar
                recipientId={profile.id}
                name={name}
                viewerId={viewerId}
                own={own}
                opening={() => messageOpening(member, viewer, wish)}
              />
            )
          }
        />
        <div className="flex min-w-0 flex-col gap-6">
          {own && !editable && !preview && member.draftedBy === "pelloch" && (
            <aside className="rounded-lg border border-(--color-card-border) p-3">
              <p className="type-label-md">Pelloch drafted this</p>
              <p className="type-body-sm text-(--color-text-secondary)">
                From what your profile already showed. Change anything with Edit profile.
              </p>
            </aside>
          )}
          {editable && (
            <>
              <ProfileThingsPicker card={cardRecord} books={books} onChange={change} />
              <ProfileCoverPicker key={cardVersion} card={cardRecord} onChange={change} />
            </>
          )}
          <MemberSections
            member={member}
            editing={editable}
            onListChange={(key, next) => change((card) => ({ ...card, [key]: next }))}
          />
          {showStats && profile.stats && <StatTiles stats={profile.stats} />}
          {!!profile.interests?.length && (
            <section
              data-component="ProfileInterests"
              aria-labelledby="profile-interests"
              className="flex flex-col gap-2"
            >
              <h2 id="profile-interests" className="type-heading-xs">
                Interests
              </h2>
              <ul className="flex flex-wrap gap-2">
                {profile.interests.map((interest) => (
                  <li
                    key={interest.topic}
                    className="type-body-sm rounded-full border border-(--color-card-border) px-3 py-1"
                  >
                    {interest.topic}
                  </li>
                ))}
              </ul>
            </section>
          )}
          {showStats && activity && <ProfileYearHeatmap activity={activity} />}
        </div>
      </div>
      {dialogs}
    </section>
  );
}

export default ProfileScreen;
