import { useEffect, useState } from "react";
import { coachSignInsBase, loadSignIns, type SignIns } from "../../../lib/integrations/sign-ins";
import { SavedSignInList } from "../../SavedSignIns/SavedSignInList";

/**
 * The group's accounts the coach can sign in to, for owners and admins (shown only when the
 * service reports them available). Passwords go through the saved sign-ins' own form, typed as
 * passwords, sent once and kept nowhere on the page.
 */
export function CoachSignIns({ communityId, coachName }: { communityId: string; coachName: string }) {
  const base = coachSignInsBase(communityId);
  const [state, setState] = useState<SignIns | null>(null);
  useEffect(() => {
    let live = true;
    loadSignIns(base)
      .then((answer) => live && setState(answer))
      .catch(() => live && setState(null));
    return () => {
      live = false;
    };
  }, [base]);
  if (!state?.available) return null;
  return (
    <div data-component="CoachSignIns" className="flex flex-col gap-1">
      <h3 className="type-label-sm">{coachName}'s sign-ins</h3>
      <p className="type-body-xs text-(--color-text-secondary)">
        The group's accounts {coachName} can sign in to, like your Luma or Notion. Anyone here can ask {coachName} to
        use them. Only owners and admins see or change them.
      </p>
      <SavedSignInList
        entries={state.entries}
        owner="coach"
        base={base}
        onChange={(entries) => setState({ ...state, entries })}
      />
    </div>
  );
}
