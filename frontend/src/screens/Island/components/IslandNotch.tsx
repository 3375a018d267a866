import type { KeyboardEvent } from "react";

/** The minimised island: a tab at the top centre that grows into "Open Pelloch" while peeked at. */
export function IslandNotch({
  peeking,
  leaving = false,
  onRestore,
}: {
  peeking: boolean;
  /** Drawn for its exit only, after a restore. */
  leaving?: boolean;
  onRestore: () => void;
}) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onRestore();
    }
  };
  return (
    <div className="island-notch" data-peeking={peeking ? "1" : "0"} data-leaving={leaving ? "1" : undefined}>
      <div
        className="island-notch-tab"
        role="button"
        tabIndex={0}
        title="Click to restore the chat bar"
        onClick={onRestore}
        onKeyDown={onKeyDown}
        data-affordance-id="agent-island-notch-restore"
        data-affordance-label="Restore Pelloch from the notch"
        data-affordance-action="click"
      >
        {peeking && <span>Open Pelloch</span>}
      </div>
    </div>
  );
}
