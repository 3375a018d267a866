import { Button } from "../../../ui/Button";

/** The notice over a journey being re-planned, and the word when a re-plan did not take. */
export function ReworkNotice({
  reworking,
  failure,
  onDismiss,
  phone = false,
}: {
  reworking: boolean;
  failure: string | null;
  onDismiss: () => void;
  phone?: boolean;
}) {
  return (
    <>
      {reworking && (
        <div role="status" data-component="ReworkNotice" className="rounded-lg bg-(--color-scrim-5) p-3">
          <p className="type-label-md">
            {phone ? "Pelloch is re-cutting this path around you" : "Pelloch is reworking this path"}
          </p>
          <p className="type-body-sm">
            {phone
              ? "About a minute. The new journey lands here by itself, and the one below stays readable until it does."
              : "Keep learning here. The updated journey will appear when it is ready."}
          </p>
        </div>
      )}
      {failure && (
        <div role="alert" data-component="ReworkFailure" className="flex items-start gap-3 rounded-lg border p-3">
          <div className="min-w-0 flex-1">
            <p className="type-label-md">That didn't take</p>
            <p className="type-body-sm">{failure}</p>
          </div>
          <Button variant="ghost" size="sm" onClick={onDismiss}>
            Dismiss
          </Button>
        </div>
      )}
    </>
  );
}
