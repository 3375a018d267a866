import { useState } from "react";
import { EDITORS_FAILED, editAccessLabel, PICK_SOMEONE, setAppEditors, type EditAccess } from "../../../lib/apps";

interface Props {
  communityId: string;
  channelId: string;
  access: EditAccess;
  editorIds: string[];
  isMaker: boolean;
  /** The group's other members, who may be picked. */
  people: Array<{ id: string; name: string }>;
}

const CHOICES: EditAccess[] = ["maker", "people", "anyone"];

/** Who can change the app; a choice shows at once and is undone when the service refuses it. */
export function AppEditorsSetting({ communityId, channelId, access, editorIds, isMaker, people }: Props) {
  const [shown, setShown] = useState({ access, editorIds });
  const [note, setNote] = useState<string | null>(null);
  const choose = (next: { access: EditAccess; editorIds: string[] }) => {
    const before = shown;
    setShown(next);
    if (next.access === "people" && next.editorIds.length === 0) return setNote(PICK_SOMEONE);
    setNote(null);
    setAppEditors(communityId, channelId, next.access, next.access === "people" ? next.editorIds : []).catch(() => {
      setShown(before);
      setNote(EDITORS_FAILED);
    });
  };
  return (
    <fieldset data-component="AppEditorsSetting" className="flex flex-col gap-1">
      <legend className="type-label-md mb-1">Who Can Change It</legend>
      {CHOICES.map((choice) => (
        <label key={choice} className="type-body-sm flex items-center gap-2">
          <input
            type="radio"
            name={`editors-${channelId}`}
            checked={shown.access === choice}
            onChange={() => choose({ access: choice, editorIds: shown.editorIds })}
          />
          {editAccessLabel(choice, isMaker)}
        </label>
      ))}
      {shown.access === "people" && (
        <div className="flex flex-col gap-1 pl-6" role="group" aria-label="People who can change it">
          {people.map((p) => (
            <label key={p.id} className="type-body-sm flex items-center gap-2">
              <input
                type="checkbox"
                checked={shown.editorIds.includes(p.id)}
                onChange={(e) =>
                  choose({
                    access: "people",
                    editorIds: e.target.checked
                      ? [...shown.editorIds, p.id]
                      : shown.editorIds.filter((id) => id !== p.id),
                  })
                }
              />
              {p.name}
            </label>
          ))}
        </div>
      )}
      {note && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {note}
        </p>
      )}
    </fieldset>
  );
}
