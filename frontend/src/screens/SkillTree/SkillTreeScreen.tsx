/**
 * The skill atlas (/skills): the learner's skills grouped into islands on a pannable, zoomable
 * map, with a panel for the selection or the coach's recommendation. With no atlas yet the page
 * asks the service to build one, once per browser session.
 */
import { useCallback, useState } from "react";
import { useSession } from "../../lib/session";
import { centredOn, clampZoom, islandRadius, layoutIsland, type View } from "../../lib/skills/layout";
import { useSkillAtlas } from "../../lib/skills/useSkillAtlas";
import { Button } from "../../ui/Button";
import { PellochLoading } from "../../ui/figure";
import { SkillAtlasCanvas, type Selection } from "./components/SkillAtlasCanvas";
import { SkillDetailPanel } from "./components/SkillDetailPanel";

const HOME_VIEW: View = { zoom: 1, panX: 0, panY: 0 };
const PICKED_ZOOM = 2.4;

function SkillTreeScreen() {
  const { user } = useSession();
  const { atlas, loading, loaded, error, generating } = useSkillAtlas(user?.id);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [view, setView] = useState<View>(HOME_VIEW);
  const [selection, setSelection] = useState<Selection>(null);

  const focus = useCallback((id: string | null) => {
    setFocusedId(id);
    setView(HOME_VIEW);
  }, []);
  const pickSkill = (id: string) => {
    const skill = atlas?.skills.find((s) => s.id === id);
    if (!skill) return;
    const domain = atlas!.domains.find((d) => d.id === skill.domain_id);
    if (!domain) return;
    // The skill's island fills the map at the picked zoom, with the skill in the middle.
    const zoom = clampZoom(PICKED_ZOOM, true);
    const island = atlas!.skills.filter((s) => s.domain_id === domain.id);
    const at = layoutIsland(island, islandRadius(domain, island, { zoom })).get(id) ?? { x: 0, y: 0 };
    setFocusedId(domain.id);
    setView({ zoom, ...centredOn(at) });
    setSelection({ kind: "skill", id });
  };

  const count = (state: string) => atlas?.skills.filter((s) => s.state === state).length ?? 0;
  let body;
  if (!loaded && loading) {
    body = <PellochLoading label="Loading your map…" />;
  } else if (error && !atlas) {
    body = (
      <p role="alert" className="type-body-sm">
        {error}
      </p>
    );
  } else if (!atlas || atlas.domains.length === 0) {
    body = (
      <p role="status" className="type-body-sm max-w-md text-center">
        {generating
          ? "Synthesizing your atlas from your learning profile…"
          : "Your atlas grows as you learn. Keep capturing insights and working through lessons - your skill map will take shape here."}
      </p>
    );
  } else {
    body = (
      <div className="flex w-full flex-col gap-4 lg:flex-row lg:items-start">
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          {focusedId && (
            <Button
              variant="link"
              size="sm"
              className="self-start"
              onClick={() => focus(null)}
              affordanceId="skills.all-areas"
            >
              ← ALL AREAS
            </Button>
          )}
          <SkillAtlasCanvas
            atlas={atlas}
            focusedId={focusedId}
            view={view}
            selection={selection}
            onView={setView}
            onFocus={focus}
            onSelect={setSelection}
          />
        </div>
        <SkillDetailPanel atlas={atlas} selection={selection} onPickSkill={pickSkill} />
      </div>
    );
  }
  return (
    <section data-component="SkillAtlasPage" data-screen="SkillTreeRoute" className="flex flex-col gap-4 p-4 sm:p-6">
      <header className="flex flex-wrap items-end gap-x-4 gap-y-1">
        <div>
          <p className="type-kicker text-(--color-text-secondary)">Skill tree</p>
          <h1 className="type-heading-md">Your Atlas</h1>
        </div>
        {generating && (
          <span role="status" className="type-body-xs text-(--color-text-secondary)">
            Synthesizing…
          </span>
        )}
        {atlas && atlas.skills.length > 0 && (
          <dl className="ml-auto flex gap-4">
            {(["mastered", "learning", "adjacent"] as const).map((state) => (
              <div key={state} className="flex flex-col items-end">
                <dt className="type-body-xs text-(--color-text-secondary)">
                  {state[0]!.toUpperCase() + state.slice(1)}
                </dt>
                <dd className="type-body-sm font-semibold" data-count={state}>
                  {count(state)}
                </dd>
              </div>
            ))}
          </dl>
        )}
      </header>
      <div className="flex min-h-[40vh] items-center justify-center">{body}</div>
    </section>
  );
}

export default SkillTreeScreen;
