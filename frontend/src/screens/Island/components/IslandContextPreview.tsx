import { openScreenRecordingSettings } from "../../../lib/core/commands";
import type { IslandState } from "../useIsland";

const PREVIEW_CHARS = 300;

/** The context chips and the selected text, above the bar or the messages. */
export function IslandContextPreview({ island }: { island: IslandState }) {
  const { selectedText, screenshot, screenshotStatus } = island.context;
  const needsAccess = !screenshot && screenshotStatus === "permission_denied";
  if (!selectedText && !needsAccess) return null;
  const preview = selectedText.length > PREVIEW_CHARS ? `${selectedText.slice(0, PREVIEW_CHARS)}…` : selectedText;
  return (
    <div className="island-context-preview" data-component="IslandContextPreview">
      <div className="island-chips">
        {selectedText && <span className="island-chip">Text selected</span>}
        {needsAccess && (
          <button
            type="button"
            className="island-chip island-chip-action"
            title="Open System Settings to enable Screen Recording"
            onClick={() => void openScreenRecordingSettings().catch((e) => console.warn("[AgentIsland]", e))}
          >
            Enable screen access
          </button>
        )}
      </div>
      {selectedText && <blockquote className="island-selected-text">{preview}</blockquote>}
    </div>
  );
}
