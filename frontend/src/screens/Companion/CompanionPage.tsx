/**
 * The page of the companion window: a transparent layer the pointer passes through. The guidance
 * layer (companion cursor, bubble, target ring) is drawn first; the coach overlay goes above it.
 * The two talk only through the shell's events, which this window hears too.
 */
import { CoachOverlay } from "./coach/CoachOverlay";
import { GuidanceLayer } from "./GuidanceLayer";

export function CompanionPage() {
  return (
    <div className="companion-page" data-component="CompanionPage">
      <GuidanceLayer />
      <CoachOverlay />
    </div>
  );
}
