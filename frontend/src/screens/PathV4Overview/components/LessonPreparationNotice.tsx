import { useState } from "react";
import { usePathChatStore } from "../../../lib/paths/chat-store";
import { retryPreparation } from "../../../lib/paths/client";
import type { LearningPathRecord } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";

/** The word while the next lessons are being written, or could not be; a failure can be retried. */
export function LessonPreparationNotice({ path, onRetried }: { path: LearningPathRecord; onRetried: () => void }) {
  const failed = path.preparation_status === "failed";
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div
      role="status"
      data-component="LessonPreparationNotice"
      className="flex flex-col gap-2 rounded-lg border border-(--color-divider-subtle) p-4"
    >
      <p className="type-label-md">{failed ? "This lesson couldn't be prepared" : "Building your lessons"}</p>
      <p className="type-body-sm">
        {failed
          ? "Your progress is saved. Try again to continue."
          : path.preparation_notification_eligible
            ? "This takes a little while. We'll email or text you when they're ready."
            : "This takes a little while. You can leave and come back later."}
      </p>
      {failed ? (
        <Button
          size="sm"
          className="self-start"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            setError(null);
            retryPreparation(path.id).then(
              () => {
                setBusy(false);
                onRetried();
              },
              () => {
                setBusy(false);
                setError("Couldn't reconnect. Try again when you're online.");
              },
            );
          }}
        >
          {busy ? "Trying again" : "Try again"}
        </Button>
      ) : (
        <Button
          size="sm"
          variant="secondary"
          className="self-start"
          onClick={() => usePathChatStore.getState().openChat()}
        >
          Change the plan with Pelloch
        </Button>
      )}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-red-600)">
          {error}
        </p>
      )}
    </div>
  );
}
