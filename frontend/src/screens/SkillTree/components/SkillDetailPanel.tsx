import type { Atlas } from "../../../lib/skills/records";
import type { Selection } from "./SkillAtlasCanvas";

function SkillLink({ atlas, id, onPick }: { atlas: Atlas; id: string; onPick: (id: string) => void }) {
  const skill = atlas.skills.find((s) => s.id === id);
  if (!skill) return null;
  return (
    <button
      type="button"
      className="type-body-sm text-left text-(--color-text-link) underline"
      onClick={() => onPick(id)}
    >
      {skill.name}
    </button>
  );
}

/** What is selected on the map, or with nothing selected, the coach's recommendation. */
export function SkillDetailPanel({
  atlas,
  selection,
  onPickSkill,
}: {
  atlas: Atlas;
  selection: Selection;
  onPickSkill: (id: string) => void;
}) {
  const domainOf = (id: string) => atlas.domains.find((d) => d.id === id);
  let body;
  if (selection?.kind === "skill") {
    const skill = atlas.skills.find((s) => s.id === selection.id);
    if (skill) {
      const gap = atlas.gaps.find((g) => g.skill_id === skill.id);
      const unlocks = atlas.skills.filter((s) => s.prereq_id === skill.id);
      body = (
        <>
          <p className="type-kicker">{domainOf(skill.domain_id)?.label}</p>
          <h2 className="type-heading-sm">{skill.name}</h2>
          <p className="type-body-xs">
            {skill.state}
            {gap ? " · blocking" : ""}
          </p>
          {skill.short && <p className="type-body-sm">{skill.short}</p>}
          {gap && (
            <p className="type-body-sm">
              Blocking prerequisite. {gap.reason || "Master this to unblock the skills that build on it."}
            </p>
          )}
          {skill.prereq_id && (
            <div>
              <h3 className="type-kicker">BUILDS ON</h3>
              <SkillLink atlas={atlas} id={skill.prereq_id} onPick={onPickSkill} />
            </div>
          )}
          {unlocks.length > 0 && (
            <div className="flex flex-col items-start">
              <h3 className="type-kicker">UNLOCKS</h3>
              {unlocks.map((s) => (
                <SkillLink key={s.id} atlas={atlas} id={s.id} onPick={onPickSkill} />
              ))}
            </div>
          )}
        </>
      );
    }
  } else if (selection?.kind === "suggestion") {
    const suggestion = atlas.suggestions.find((s) => s.id === selection.id);
    const because = atlas.skills.find((s) => s.id === suggestion?.because_id);
    if (suggestion) {
      body = (
        <>
          <p className="type-kicker">FRONTIER · LEARNING PATH</p>
          <h2 className="type-heading-sm">{suggestion.name}</h2>
          <p className="type-body-sm">
            Deepens your {because?.name ?? "skills"}
            {suggestion.reason ? ` - ${suggestion.reason}` : ""}
          </p>
        </>
      );
    }
  } else if (selection?.kind === "bridge") {
    const bridge = atlas.intersectional.find((b) => b.id === selection.id);
    if (bridge) {
      body = (
        <>
          <p className="type-kicker">
            {domainOf(bridge.domain_a_id)?.label} × {domainOf(bridge.domain_b_id)?.label}
          </p>
          <p className="type-kicker">INTERSECTIONAL · BRIDGE</p>
          <h2 className="type-heading-sm">{bridge.name}</h2>
          {bridge.reason && <p className="type-body-sm">{bridge.reason}</p>}
          {bridge.anchors.length > 0 && (
            <div className="flex flex-col items-start">
              <h3 className="type-kicker">ANCHORED IN</h3>
              {bridge.anchors.map((id) => (
                <SkillLink key={id} atlas={atlas} id={id} onPick={onPickSkill} />
              ))}
            </div>
          )}
        </>
      );
    }
  }
  if (!body) {
    const first = (state: string) => atlas.skills.find((s) => s.state === state);
    const adjacent = first("adjacent");
    const learning = first("learning");
    const decaying = first("decaying");
    const gap = atlas.gaps[0];
    body = (
      <>
        <p className="type-kicker">YOUR COACH</p>
        <h2 className="type-heading-sm">Pelloch&apos;s Recommendation</h2>
        <p className="type-body-sm">Consolidate what&apos;s almost there - and patch one quiet gap.</p>
        {(adjacent || learning) && (
          <div>
            <h3 className="type-kicker">THIS WEEK</h3>
            {adjacent && <p className="type-body-sm">Start {adjacent.name}</p>}
            {learning && <p className="type-body-sm">Continue {learning.name}</p>}
          </div>
        )}
        {gap && (
          <div>
            <h3 className="type-kicker">WATCH OUT</h3>
            <p className="type-body-sm">
              {gap.name} is implied - {gap.reason.toLowerCase()}
            </p>
          </div>
        )}
        {decaying && (
          <p className="type-body-sm">
            <span className="type-kicker">FADING · </span>
            {decaying.name} hasn&apos;t been touched in a while.
          </p>
        )}
      </>
    );
  }
  return (
    <aside
      data-component="SkillDetailPanel"
      aria-label="Details"
      className="flex w-full flex-col gap-2 rounded-lg border border-(--color-border-subtle) p-4 lg:w-[292px] lg:shrink-0"
    >
      {body}
    </aside>
  );
}
