import { useState } from "react";
import { failureMessage } from "../../../lib/core/api-error";
import { followCut } from "../../../lib/paths/client";
import {
  changeCounts,
  cutCaption,
  cutChipLabel,
  followLabel,
  isCurrentChoice,
  type CutChoice,
} from "../../../lib/paths/cuts";
import type { CutsView } from "../../../lib/paths/records";
import { cn } from "../../../lib/shared/cn";
import { Button } from "../../../ui/Button";
import { formatMediumDate } from "../../../ui/dates/date-format";
import { Modal } from "../../../ui/overlays/Modal";

const AGAIN = "That didn't go through. Try again in a moment.";
const MARK: Record<string, string> = { remove: "Cut", add: "Added", change: "Replaced" };

/** The original and each reader's cut of a taken-up path, read row by row, and following one. */
export function CutsDialog({
  pathId,
  view,
  onClose,
  onFollowed,
}: {
  pathId: string;
  view: CutsView;
  onClose: () => void;
  onFollowed: () => void;
}) {
  const choices: CutChoice[] = [{ kind: "original" }, ...view.cuts.map((cut) => ({ kind: "cut" as const, cut }))];
  const [chosen, setChosen] = useState(() =>
    Math.max(
      0,
      choices.findIndex((c) => c.kind === "cut" && c.cut.is_current),
    ),
  );
  const [switching, setSwitching] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const choice = choices[chosen] ?? choices[0]!;
  const date = (at: string) => formatMediumDate(at);
  const follow = followLabel(view, choice);
  const author = view.original.author?.display_name || view.original.author?.username || "";

  const switchTo = async () => {
    setSwitching(true);
    setRefusal(null);
    try {
      const answer =
        choice.kind === "cut"
          ? await followCut(pathId, choice.cut.path_id, choice.cut.version)
          : await followCut(pathId, view.original.path_id, null);
      if (answer.status !== "applied") {
        setRefusal(answer.reason || AGAIN);
        return;
      }
      onFollowed();
      onClose();
    } catch (failure) {
      setRefusal(failureMessage(failure, AGAIN));
    } finally {
      setSwitching(false);
    }
  };

  const rows =
    choice.kind === "cut"
      ? choice.cut.diff.map((row) => ({ kind: row.kind, text: row.text, op: row.op, was: row.was }))
      : view.original.lines.map((line) => ({ kind: line.kind, text: line.text, op: "same", was: undefined }));
  return (
    <Modal
      open
      onClose={onClose}
      id="path-cuts"
      title="How this path was cut"
      footer={
        follow && (
          <Button disabled={switching} onClick={() => void switchTo()}>
            {switching ? "Switching…" : follow}
          </Button>
        )
      }
    >
      <div data-component="CutsDialog" className="flex flex-col gap-3">
        <div role="group" aria-label="Versions" className="flex flex-wrap gap-2">
          {choices.map((c, i) => (
            <button
              key={c.kind === "cut" ? c.cut.id : "original"}
              type="button"
              aria-pressed={i === chosen}
              onClick={() => {
                setChosen(i);
                setRefusal(null);
              }}
              className={cn(
                "type-body-sm rounded-full border border-(--color-divider-subtle) px-3 py-1",
                i === chosen && "bg-(--color-scrim-5) font-medium",
              )}
            >
              {cutChipLabel(c, date)}
              {c.kind === "cut" && changeCounts(c.cut) && (
                <span className="ml-2 text-(--color-text-secondary)">{changeCounts(c.cut)}</span>
              )}
            </button>
          ))}
        </div>
        <p data-part="caption" className="type-body-sm">
          {cutCaption(view, choice, date)}
        </p>
        {rows.length === 0 ? (
          <p className="type-body-sm">
            {choice.kind === "original"
              ? `${author || "Its author"} hadn't charted this yet when you took it up, so there is no earlier plan to read.`
              : "There is no plan behind this version to read."}
          </p>
        ) : (
          <ol
            className="flex flex-col gap-1"
            aria-label={isCurrentChoice(view, choice) ? "The plan you are walking" : "This version's plan"}
          >
            {rows.map((row, i) => (
              <li
                key={i}
                data-op={row.op}
                className={cn("type-body-sm", row.kind === "chapter" ? "type-label-md mt-2" : "pl-4")}
              >
                {row.op === "change" ? (
                  <>
                    <span className="font-medium">Replaced</span> {row.was} <span className="font-medium">With</span>{" "}
                    {row.text}
                  </>
                ) : (
                  <>
                    {MARK[row.op] && <span className="mr-1 font-medium">{MARK[row.op]}</span>}
                    {row.text}
                  </>
                )}
              </li>
            ))}
          </ol>
        )}
        {refusal && (
          <div role="alert">
            <p className="type-label-sm">Not switched</p>
            <p className="type-body-sm">{refusal}</p>
          </div>
        )}
      </div>
    </Modal>
  );
}
