import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { communitiesStore, type Community } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useOwnSpaceStore } from "../../lib/stores/navigation-lists";
import { StartGroupDialog } from "./StartGroupDialog";

const matches = (c: Community, query: string) => {
  const q = query.trim().toLowerCase();
  return !q || (c.name ?? "").toLowerCase().includes(q) || (c.description ?? "").toLowerCase().includes(q);
};

/** The groups page, "/social": invitations first, then the viewer's groups, with a search over both. */
export function SocialScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const groups = communitiesStore.useStore((s) => s.items);
  const loaded = communitiesStore.useStore((s) => s.hasLoaded);
  const error = communitiesStore.useStore((s) => s.error);
  const ownSpace = useOwnSpaceStore((s) => s.space);
  const [query, setQuery] = useState("");
  const [starting, setStarting] = useState(false);
  useEffect(() => {
    void communitiesStore.ensureLoaded();
  }, []);
  const mine = groups.filter((g) => g.id !== ownSpace?.id);
  const shown = mine.filter((g) => matches(g, query));
  const invited = shown.filter((g) => g.membership_status === "invited");
  const active = shown.filter((g) => g.membership_status !== "invited");
  return (
    <div data-component="SocialScreen" data-screen="Social" className="flex flex-col gap-4 p-4">
      <h1 className="type-heading-md">Groups</h1>
      <div className="flex flex-wrap items-center gap-2">
        <label className="sr-only" htmlFor="social-search">
          Search your groups
        </label>
        <input
          id="social-search"
          type="search"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder="Search your groups"
          className="type-body-sm min-w-0 flex-1 rounded-lg border border-(--color-input-border) bg-(--color-input-bg) px-3 py-1.5"
        />
        <Link to="/social/people" className="type-label-sm underline">
          Find my people
        </Link>
        <button type="button" className="type-label-sm underline" onClick={() => setStarting(true)}>
          Start a group
        </button>
      </div>
      {starting && <StartGroupDialog onClose={() => setStarting(false)} />}
      {error && (
        <p role="alert" className="type-body-sm">
          {error}
        </p>
      )}
      {loaded && mine.length === 0 && (
        <div>
          <p className="type-heading-xs">No groups yet</p>
          <p className="type-body-sm text-(--color-text-secondary)">
            Start one, or open an invite link somebody sent you.
          </p>
        </div>
      )}
      {mine.length > 0 && shown.length === 0 && (
        <div className="flex items-center gap-2">
          <p className="type-body-sm">No groups match</p>
          <button type="button" className="type-label-sm underline" onClick={() => setQuery("")}>
            Clear search
          </button>
        </div>
      )}
      {invited.length > 0 && (
        <ul aria-label="Invitations" className="flex flex-col gap-2">
          {invited.map((g) => (
            <li key={g.id} className="rounded-xl border border-(--color-border-subtle) p-3">
              <p className="type-label-sm">You're invited</p>
              <Link to={`/social/${encodePathSegment(g.id)}`} className="type-body-sm underline">
                Accept the invite to {g.name}
              </Link>
            </li>
          ))}
        </ul>
      )}
      {active.length > 0 && (
        <ul aria-label="Your groups" className="flex flex-col gap-2">
          {active.map((g) => (
            <li key={g.id}>
              <Link
                to={`/social/${encodePathSegment(g.id)}`}
                aria-label={`Open ${g.name}`}
                data-component="SocialGroup"
                className="flex flex-col rounded-xl border border-(--color-border-subtle) p-3"
              >
                <span className="type-label-md">{g.name}</span>
                {g.description && <span className="type-body-xs text-(--color-text-secondary)">{g.description}</span>}
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export default SocialScreen;
