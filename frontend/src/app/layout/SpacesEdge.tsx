import { useRevealStore } from "../../lib/stores/reveal-store";

/** The thin strip at the left edge that slides the overlaying columns in. */
export function SpacesEdge({ touch, onFocusReveal }: { touch: boolean; onFocusReveal?: () => void }) {
  const reveal = useRevealStore((s) => s.reveal);
  return (
    <button
      type="button"
      aria-label="Show your spaces"
      data-component="SpacesEdge"
      data-affordance-id="spaces-edge"
      data-affordance-action="click"
      onMouseEnter={reveal}
      onFocus={() => {
        onFocusReveal?.();
        reveal();
      }}
      onClick={reveal}
      style={{ width: touch ? 24 : 12 }}
      className="fixed top-0 bottom-0 left-0 z-30 cursor-default bg-transparent"
    />
  );
}
