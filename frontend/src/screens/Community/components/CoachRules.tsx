import { useEffect, useState } from "react";
import { allOf, coachDecision, coachLists, coachStore, loadCoach } from "../../../lib/coach";
import { undoRule } from "../../../lib/coach/client";

const NO_ITEMS: unknown[] = [];

/** Group settings: what the members told the coach, each rule with who said it and its undo. */
export function CoachRules({ communityId }: { communityId: string }) {
  const items =
    coachStore((s) => s.lists[`${communityId}:rules`]?.items) ?? coachLists.get(communityId, "rules").items ?? NO_ITEMS;
  const coachName = coachStore((s) => s.profiles[communityId]?.name) ?? "Coach";
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    void coachLists.reload(communityId, "rules");
    void loadCoach(communityId).catch(() => {});
  }, [communityId]);
  const rules = allOf("rules", items);
  const headingId = `coach-rules-${communityId}`;
  return (
    <section
      data-component="CoachRules"
      aria-labelledby={headingId}
      className="flex flex-col gap-3 border-b border-(--color-divider-subtle) py-4"
    >
      <h2 id={headingId} className="type-heading-xs">
        What the group told {coachName}
      </h2>
      {rules.length === 0 ? (
        <p className="type-body-sm">Nothing yet. {coachName} helps the way it starts out.</p>
      ) : (
        <ul className="type-body-sm flex flex-col gap-1">
          {rules.map((r) => (
            <li key={r.id} data-part="rule" className="flex flex-wrap items-center gap-2">
              <span className={r.undone ? "line-through" : undefined}>{r.words}</span>
              <span className="type-body-xs text-(--color-text-secondary)">{r.said_by}</span>
              {r.can_undo && !r.undone && (
                <button
                  type="button"
                  className="type-label-sm underline"
                  aria-label={`Undo “${r.words}”`}
                  onClick={() => {
                    setProblem(null);
                    void coachDecision(communityId, "rules", () => undoRule(communityId, r.id)).then(setProblem);
                  }}
                >
                  Undo
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <p className="type-body-xs text-(--color-text-secondary)">
        {`To change how ${coachName} helps, tell it in the chat, like "@${coachName} only speak when asked" or "@${coachName} don't keep notes on me".`}
      </p>
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
    </section>
  );
}
