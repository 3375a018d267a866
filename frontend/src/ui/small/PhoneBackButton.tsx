import { useNavigate } from "react-router-dom";
import { Icon } from "../icons/Icon";

/** Back in history when the app has history, else to the fallback route. */
export default function PhoneBackButton({ fallback, label = "Back" }: { fallback: string; label?: string }) {
  const navigate = useNavigate();
  return (
    <button
      type="button"
      aria-label={label}
      data-component="PhoneBackButton"
      data-affordance-action="click"
      className="inline-flex rounded-full p-2 hover:bg-(--color-scrim-5)"
      onClick={() => {
        const index = (window.history.state as { idx?: number } | null)?.idx ?? 0;
        if (index > 0) navigate(-1);
        else navigate(fallback, { replace: true });
      }}
    >
      <Icon name="caret-left" size={20} />
    </button>
  );
}
