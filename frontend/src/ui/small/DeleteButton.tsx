import { useState } from "react";
import { Icon } from "../icons/Icon";
import { Tooltip } from "../overlays/Tooltip";

/** A ghost icon button that shows "dots-three" and turns into "trash" on hover. */
export default function DeleteButton({ label = "Delete", onClick }: { label?: string; onClick: () => void }) {
  const [hover, setHover] = useState(false);
  return (
    <Tooltip content={label} side="bottom">
      <button
        type="button"
        aria-label={label}
        data-component="DeleteButton"
        data-affordance-action="click"
        onClick={onClick}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        className="inline-flex rounded-md p-1.5 text-(--color-icon-secondary) hover:bg-(--color-scrim-5) hover:text-(--color-state-error-default)"
      >
        <Icon name={hover ? "trash" : "dots-three"} size={18} />
      </button>
    </Tooltip>
  );
}
