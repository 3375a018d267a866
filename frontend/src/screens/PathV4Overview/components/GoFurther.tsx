import { useEffect, useState } from "react";
import { goFurther } from "../../../lib/paths/client";
import { canGoFurther, isFinished } from "../../../lib/paths/progress";
import type { PathDetail } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";
import { TRY_AGAIN_FURTHER } from "../texts";

/**
 * The offer to extend a finished path, and the charting that follows until the path reloads. The
 * phone layout offers it only for a finished one-lesson path without an outline, in its own words.
 */
export function GoFurther({
  detail,
  reworking,
  phone = false,
}: {
  detail: PathDetail;
  reworking: boolean;
  phone?: boolean;
}) {
  const [state, setState] = useState<"idle" | "sending" | "charting" | "failed">("idle");
  // A new detail ends the charting shown after the request.
  useEffect(() => setState((s) => (s === "charting" ? "idle" : s)), [detail]);
  const { path } = detail;
  if (path.status === "error") return null;
  // A finished path planning again is being extended.
  const extending = path.status === "planning" && detail.checkpoints.length > 0 && detail.checkpoints.every(isFinished);
  const withOutline = (path.outline?.length ?? 0) > 0;
  if (phone && (withOutline || path.scope !== "piece")) return null;
  const charting = state === "charting" || state === "sending" || extending;
  if (!charting && !canGoFurther(detail, reworking)) return null;
  return (
    <section
      data-component="GoFurther"
      aria-label="Go further"
      className="flex flex-col gap-2 rounded-lg border border-(--color-divider-subtle) p-4"
    >
      {charting ? (
        <>
          <p className="type-label-md">{phone ? "Charting the path…" : "Charting the path"}</p>
          <p className="type-body-sm">
            {phone
              ? "Pelloch is charting the full path - lessons land here as they're planned."
              : "Pelloch is charting the rest - lessons land here as they're planned."}
          </p>
        </>
      ) : (
        <>
          <p className="type-body-sm">
            {phone
              ? "You've read the preface - Pelloch can chart the full path from here."
              : withOutline
                ? "You've finished every lesson - Pelloch can chart the next stretch at mastery depth."
                : "You've read the opening lesson - Pelloch can chart the rest from here."}
          </p>
          {state === "failed" && (
            <p role="alert" className="type-body-sm text-(--color-red-600)">
              {TRY_AGAIN_FURTHER}
            </p>
          )}
          <Button
            className="self-start"
            onClick={() => {
              setState("sending");
              goFurther(path.id).then(
                () => setState("charting"),
                () => setState("failed"),
              );
            }}
          >
            {state === "failed" ? "Try again" : "Go further"}
          </Button>
        </>
      )}
    </section>
  );
}
